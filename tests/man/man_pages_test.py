#!/usr/bin/env python3
"""The manual pages say what their sources in docs/ say.

Usage: man_pages_test.py DOCS_DIR MAN_DIR

For orpa and orpacheck: the page built from docs/<prog>.md names the program, has one
section per "## " section of its source and in the same order, holds every option of the
source's option table, and carries no Markdown and no text line that roff would take for a
request. A converter that drops a section, leaks markup or loses a row fails here.
"""
import re
import sys
import unittest

DOCS, MAN = sys.argv[1], sys.argv[2]
REQUESTS = {".TH", ".SH", ".SS", ".PP", ".IP", ".TP", ".nf", ".fi", ".RS", ".RE"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def outside_fences(text):
    """The lines of a Markdown text that are not inside a code block."""
    out, fenced = [], False
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            out.append(line)
    return out


def option_cells(lines):
    """The first cells of the rows of the table under "## Options" (its header left out)."""
    cells, inside, rows = [], False, 0
    for line in lines:
        if line.startswith("## "):
            inside = line == "## Options"
            continue
        if inside and line.startswith("|") and not re.match(r"^\|[-|: ]+\|$", line):
            rows += 1
            if rows > 1:
                cells.append(line.split("|")[1].strip())
    return cells


def roff_code(word):
    """A `code` word as the page writes it."""
    return "\\fB" + word.replace("\\", "\\e").replace("-", "\\-") + "\\fR"


class ManPages(unittest.TestCase):
    def check(self, prog):
        source = outside_fences(read("%s/%s.md" % (DOCS, prog)))
        page = read("%s/%s.1" % (MAN, prog))
        lines = page.split("\n")
        self.assertTrue(page.startswith(".TH %s 1 " % prog.upper()), prog)
        self.assertIn(".SH NAME\n%s \\- " % prog, page)

        # Every section of the source, in its order, after the description.
        want = [l[3:].strip() for l in source if l.startswith("## ")]
        self.assertGreater(len(want), 4, prog)
        got = [l[4:] for l in lines if l.startswith(".SH ")]
        self.assertEqual(got[:2], ["NAME", "DESCRIPTION"], prog)
        names = [re.sub(r"\\fB|\\fR", "", g).replace("\\-", "-") for g in got[2:]]
        self.assertEqual([n.upper() for n in names[: len(want)]], [w.upper() for w in want])

        # Every option of the table, as code.
        options = option_cells(source)
        self.assertGreater(len(options), 5, prog)
        for cell in options:
            for word in re.findall(r"`([^`]+)`", cell):
                self.assertIn(roff_code(word), page, "%s: option %s" % (prog, word))

        # No Markdown left, and no text line that roff would read as a request.
        for line in lines:
            if line.startswith(".") or line.startswith("'"):
                self.assertIn(line.split(" ")[0], REQUESTS, "%s: %r" % (prog, line))
            self.assertNotIn("**", line, prog)
            self.assertNotRegex(line, r"\]\([^)]*\)", prog)
            self.assertFalse(line.startswith("```") or line.startswith("|"), line)

    def test_orpa(self):
        self.check("orpa")

    def test_orpacheck(self):
        self.check("orpacheck")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
