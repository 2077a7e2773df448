#!/usr/bin/env python3
"""Makes the manual page of one program from its page in docs/.

Usage: md2man.py docs/PROGRAM.md PROGRAM VERSION DATA_PREFIX OUT

The page holds the whole Markdown file: the text before its first "## " heading becomes the
DESCRIPTION section, and every "## " section a section of the page. The Markdown file is the
one source: the manual page is never edited by hand. Only the Markdown the docs use is
understood: headings, paragraphs, lists, tables, code blocks, `code`, **bold** and [links]
(a link shows its text).
"""
import re
import sys

SUMMARY = {
    "orpa": "prove that numbers are prime with elliptic curves, and write certificates",
    "orpacheck": "check the primality certificates that orpa writes",
}


def body(lines):
    """The page's lines without its level-1 title, the text before the first level-2 heading
    put under a DESCRIPTION heading."""
    out, fenced, started = [], False, False
    for line in lines:
        heading = not fenced and line.startswith("## ")
        if line.startswith("```"):
            fenced = not fenced
        if not fenced and line.startswith("# "):
            continue
        if not started and line.strip():
            started = True
            if not heading:
                out.append("## Description")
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
            # Option words keep their case: "-j" is not "-J".
            title = re.sub(r"(?<![\w-])(-+\w+)|([^-]+)",
                           lambda m: m.group(1) or m.group(2).upper(), line[3:].strip())
            out.append(".SH " + inline(title))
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
    source, prog, version, prefix, target = sys.argv[1:6]
    with open(source, encoding="utf-8") as f:
        lines = body(f.read().split("\n"))
    if not any(line.startswith("## ") for line in lines):
        sys.exit("md2man: %s has no section" % source)
    page = [
        '.TH %s 1 "" "%s %s" "User commands"' % (prog.upper(), prog, version),
        ".SH NAME",
        "%s \\- %s" % (prog, SUMMARY.get(prog, "")),
    ]
    page += convert(lines)
    if prog == "orpa":
        page += [
            ".SH FILES",
            ".TP",
            inline("`%sData/`" % prefix),
            "the data orpa reads when no \\fB\\-l\\fR is given (installed by \\fBmake install\\fR)",
        ]
    page += [
        ".SH SEE ALSO",
        "\\fBorpacheck\\fR(1)" if prog == "orpa" else "\\fBorpa\\fR(1)",
    ]
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
