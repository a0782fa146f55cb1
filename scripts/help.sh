# shellcheck shell=bash
# Sourced by every script before it does anything else:
#
#   source scripts/help.sh PATH "$@"
#
# With -h or --help among the arguments, prints the opening comment of the
# script at PATH (how to call it and what it does) on standard output and
# ends the script with 0; otherwise does nothing.
for murbo_help_arg in "${@:2}"; do
  case $murbo_help_arg in
    -h | --help)
      awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$1"
      exit 0
      ;;
  esac
done
unset murbo_help_arg
