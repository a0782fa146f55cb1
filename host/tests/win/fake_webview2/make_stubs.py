#!/usr/bin/env python3
"""Writes stub bases for the fake WebView2 runtimes from Microsoft's header.

usage: make_stubs.py STYLE WEBVIEW2_H OUTPUT_HPP INTERFACE...

A test double of a WebView2 interface must override every method of the
real header's interface and of its bases, though a fake plays only a few.
For each named interface this writes a class deriving from it that
implements every method of the interface's chain (IUnknown aside), so a fake
derives from it and overrides what it plays. The layout comes from the
header itself, so both fakes follow the binary layout that ships. STYLE:

  unimplemented  murbo::win::fake::Unimplemented<I> for the unit tests' fake,
                 linked into the test program: every method answers
                 E_NOTIMPL.
  hooks          fake_runtime::Stub<I> for the runtime DLL that Microsoft's
                 loader loads: the stubs are not silent. BOOL properties
                 (get_X(BOOL*), put_X(BOOL)) keep their value in the object's
                 property table, add_X / remove_X register and drop event
                 handlers by event name, and anything else reports the call
                 to fake_runtime::unimplemented (fake_hooks.hpp), which logs
                 it and answers E_NOTIMPL.
"""
import re
import sys

CLASS = re.compile(r"^    (ICoreWebView2\w*) : public (\w+)\n    \{\n    public:\n(.*?)^    \};",
                   re.M | re.S)
METHOD = re.compile(r"virtual\s+(.*?)\s*=\s*0;", re.S)
COMMENT = re.compile(r"/\*.*?\*/", re.S)
SIGNATURE = re.compile(r"(?P<ret>\w+)\s+STDMETHODCALLTYPE\s+(?P<name>\w+)\(\s*(?P<params>.*)\)$", re.S)


def params_of(text):
    text = " ".join(text.split())
    if text in ("", "void"):
        return []
    return [p.strip() for p in text.split(",")]


def methods_of(body):
    found = []
    for method in METHOD.findall(body):
        declaration = " ".join(COMMENT.sub(" ", method).split())
        match = SIGNATURE.search(declaration)
        if match:
            found.append((declaration, match["ret"], match["name"], params_of(match["params"])))
    return found


def param_name(param):
    return re.findall(r"\w+", param)[-1]


def read_interfaces(header):
    text = open(header, encoding="utf-8", errors="replace").read()
    return {name: (base, methods_of(body)) for name, base, body in CLASS.findall(text)}


def chain_of(interfaces, name, header):
    """The interface and its bases, most derived first, up to IUnknown."""
    if name not in interfaces:
        sys.exit(f"make_stubs.py: {name} is not in {header}")
    chain = []
    current = name
    while current in interfaces:
        chain.append(current)
        current = interfaces[current][0]
    if current != "IUnknown":
        sys.exit(f"make_stubs.py: {name} does not lead to IUnknown")
    return chain


def unimplemented(interfaces, chain):
    name = chain[0]
    out = ["template <>", f"class Unimplemented<{name}> : public {name} {{", " public:"]
    for interface in reversed(chain):
        for declaration, _, _, _ in interfaces[interface][1]:
            out.append(f"  {declaration} override {{ return E_NOTIMPL; }}")
    out += ["};", ""]
    return out


def hooks(interfaces, chain):
    name = chain[0]
    out = [f"class Stub{name} : public {name} {{", " public:",
           "  // The interfaces this object answers to: its own and its bases.",
           "  static bool stub_answers(REFIID iid) {",
           "    return " + " || ".join(f"IsEqualIID(iid, IID_{c})" for c in chain) + ";",
           "  }"]
    seen = set()
    for interface in chain:
        for _, ret, method, params in interfaces[interface][1]:
            if method in seen:
                continue
            seen.add(method)
            names = [param_name(p) for p in params]
            out.append(f"  {ret} STDMETHODCALLTYPE {method}({', '.join(params)}) override {{")
            if (method.startswith("get_") and len(params) == 1
                    and re.fullmatch(r"BOOL\s*\*\s*\w+", params[0])):
                out.append(f'    return get_flag(this, "{method[4:]}", {names[0]});')
            elif (method.startswith("put_") and len(params) == 1
                    and re.fullmatch(r"BOOL\s+\w+", params[0])):
                out.append(f'    return put_flag(this, "{method[4:]}", {names[0]});')
            elif method.startswith("add_") and len(params) == 2:
                out.append(f'    return add_handler(this, "{method[4:]}", {names[0]}, {names[1]});')
            elif method.startswith("remove_") and len(params) == 1:
                out.append(f'    return remove_handler(this, "{method[7:]}", {names[0]});')
            else:
                out.append(f'    return unimplemented(this, "{interface}::{method}");')
            out.append("  }")
    out += ["};", ""]
    return out


STYLES = {
    "unimplemented": (
        ['#include "win/webview2/webview2_api.hpp"', "", "namespace murbo::win::fake {", "",
         "template <class I>", "class Unimplemented;", ""],
        unimplemented, "}  // namespace murbo::win::fake"),
    "hooks": (
        ["#include <WebView2.h>", "", '#include "fake_hooks.hpp"', "", "namespace fake_runtime {", ""],
        hooks, "}  // namespace fake_runtime"),
}


def main(argv):
    if len(argv) < 5 or argv[1] not in STYLES:
        sys.exit(__doc__)
    style, header, output, wanted = argv[1], argv[2], argv[3], argv[4:]
    opening, write, closing = STYLES[style]
    interfaces = read_interfaces(header)
    out = [f"// Generated by make_stubs.py ({style}) from WebView2.h; do not edit.", "#pragma once", ""]
    out += opening
    out += ["// The SDK's parameter names are kept; most bodies use none of them.",
            "#if defined(__GNUC__)", "#pragma GCC diagnostic push",
            '#pragma GCC diagnostic ignored "-Wunused-parameter"', "#endif", ""]
    for name in wanted:
        out += write(interfaces, chain_of(interfaces, name, header))
    out += ["#if defined(__GNUC__)", "#pragma GCC diagnostic pop", "#endif", "", closing, ""]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv)
