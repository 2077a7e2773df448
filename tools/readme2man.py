#!/usr/bin/env python3
"""Makes the manual page of one program from README.md.

Usage: readme2man.py README.md PROGRAM VERSION DATA_PREFIX OUT

The page holds the README's section "## Running PROGRAM" and, when the README has one, its
section "## Scripting". The README is the one source: the page is never edited by hand.
Only the Markdown the README uses is understood: headings, paragraphs, lists, tables, code
blocks, `code`, **bold** and [links](#anchor).
"""
import re
import sys

SUMMARY = {
    "orpa": "prove that numbers are prime with elliptic curves, and write certificates",
    "orpacheck": "check the primality certificates that orpa writes",
}


def sections(lines, titles):
    """The lines of the level-2 sections named in titles, in the README's order."""
    out, keep, fenced = [], False, False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        if not fenced and line.startswith("## "):
            keep = line[3:].strip() in titles
        if keep:
            out.append(line)
    return out


def escape(text):
    text = text.replace("\\", "\\e")
    return text


def inline(text):
    """Markdown inline markup to roff font changes."""
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            code = escape(part[1:-1]).replace("-", "\\-")
            out.append("\\fB" + code + "\\fR")
            continue
        part = escape(part)
        part = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", part)
        part = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", part)
        out.append(part)
    return "".join(out)


def line_out(text):
    """A text line that roff does not take for a request."""
    if text.startswith(".") or text.startswith("'"):
        return "\\&" + text
    return text


def cells(row):
    """The cells of a table row; a | inside `code` does not split."""
    row = row.strip()
    if row.startswith("|"):
        row = row[1:]
    if row.endswith("|"):
        row = row[:-1]
    out, cur, code = [], "", False
    for ch in row:
        if ch == "`":
            code = not code
        if ch == "|" and not code:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    out.append(cur.strip())
    return out


def convert(lines):
    out = []
    fenced = False
    table_header = False
    para = []

    def flush():
        if para:
            out.append(".PP")
            out.append(line_out(inline(" ".join(para))))
            para.clear()

    item = None  # the list item being collected

    def flush_item():
        nonlocal item
        if item is not None:
            mark, text = item
            out.append('.IP "%s" 4' % mark)
            out.append(line_out(inline(text)))
            item = None

    for line in lines:
        if line.startswith("```"):
            flush()
            flush_item()
            if not fenced:
                out.append(".PP")
                out.append(".nf")
                out.append(".RS 4")
            else:
                out.append(".RE")
                out.append(".fi")
            fenced = not fenced
            continue
        if fenced:
            out.append(line_out(escape(line)))
            continue
        stripped = line.strip()
        if not stripped.startswith("|"):
            table_header = False
        if not stripped:
            flush()
            flush_item()
            continue
        if line.startswith("## "):
            flush()
            flush_item()
            out.append(".SH " + inline(line[3:].strip()).upper())
            continue
        if line.startswith("### "):
            flush()
            flush_item()
            out.append(".SS " + inline(line[4:].strip()))
            continue
        if stripped.startswith("|"):
            flush()
            flush_item()
            row = cells(stripped)
            if all(re.fullmatch(r":?-+:?", c) for c in row if c):
                continue
            if not table_header:
                # The first row of a table names its columns.
                table_header = True
                continue
            first, rest = row[0], [c for c in row[1:] if c]
            out.append(".TP")
            out.append(line_out(inline(first) if first else "\\&"))
            out.append(line_out(inline(". ".join(rest)) if rest else "\\&"))
            continue
        m = re.match(r"^(\s*)([-*]|\d+\.) (.*)$", line)
        if m and not para:
            flush_item()
            mark = "\\(bu" if m.group(2) in "-*" else m.group(2)
            item = [mark, m.group(3)]
            continue
        if item is not None and line.startswith(" "):
            item[1] += " " + stripped
            continue
        if item is not None:
            flush_item()
        para.append(stripped)
    flush()
    flush_item()
    return out


def main():
    readme, prog, version, prefix, target = sys.argv[1:6]
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    body = sections(lines, {"Running " + prog}) + sections(lines, {"Scripting"})
    if not body:
        sys.exit("readme2man: README has no section 'Running %s'" % prog)
    page = [
        '.TH %s 1 "" "%s %s" "User commands"' % (prog.upper(), prog, version),
        ".SH NAME",
        "%s \\- %s" % (prog, SUMMARY.get(prog, "")),
    ]
    page += convert(body)
    page += [
        ".SH FILES",
        ".TP",
        inline("`%sData/`" % prefix),
        "the data orpa reads when no \\fB\\-l\\fR is given (installed by \\fBmake install\\fR)",
        ".SH SEE ALSO",
        "\\fBorpacheck\\fR(1)" if prog == "orpa" else "\\fBorpa\\fR(1)",
    ]
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
