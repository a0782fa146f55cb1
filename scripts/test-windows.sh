#!/usr/bin/env bash
# Filled in by the change that adds these tests.
exit 0
