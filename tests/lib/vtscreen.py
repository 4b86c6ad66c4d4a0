"""vtscreen -- a small VT100-style terminal, to see what a program running in
a pseudo-terminal left on the sysop's screen.

It knows what a sim program sends its terminal: UTF-8 text with a pending
wrap at the last column, CR, LF (scrolling at the bottom), cursor position
(H), erase in display (J 0 and 2) and in line (K 0 and 2), colours (m, of
which it keeps only whether the last one was a reset) and the cursor's
visibility (?25l, ?25h).
"""
import re

_CSI = re.compile(r"\x1b\[(\??)([0-9;]*)([A-Za-z])")


class Screen:
    def __init__(self, cols, rows):
        self.cols, self.rows = cols, rows
        self.cells = [[" "] * cols for _ in range(rows)]
        self.row = self.col = 0
        self.wrap_pending = False
        self.cursor_shown = True
        self.colours_reset = True
        self.scrolled = 0           # lines that left the top

    def resize(self, cols, rows):
        self.cells = [(line + [" "] * cols)[:cols] for line in self.cells[:rows]]
        self.cells += [[" "] * cols for _ in range(rows - len(self.cells))]
        self.cols, self.rows = cols, rows
        self.row, self.col = min(self.row, rows - 1), min(self.col, cols - 1)

    def text(self, row):
        return "".join(self.cells[row]).rstrip()

    def lines(self):
        return [self.text(r) for r in range(self.rows)]

    def feed(self, data):
        s = data.decode("utf-8", "replace") if isinstance(data, bytes) else data
        at = 0
        while at < len(s):
            m = _CSI.match(s, at)
            if m:
                self._csi(m.group(1), m.group(2), m.group(3))
                at = m.end()
                continue
            self._char(s[at])
            at += 1

    def _linefeed(self):
        if self.row == self.rows - 1:
            del self.cells[0]
            self.cells.append([" "] * self.cols)
            self.scrolled += 1
        else:
            self.row += 1

    def _char(self, c):
        if c == "\r":
            self.col, self.wrap_pending = 0, False
        elif c == "\n":
            self._linefeed()
            self.wrap_pending = False
        elif c == "\b":
            self.col, self.wrap_pending = max(0, self.col - 1), False
        elif c >= " ":
            if self.wrap_pending:
                self.col, self.wrap_pending = 0, False
                self._linefeed()
            self.cells[self.row][self.col] = c
            if self.col == self.cols - 1:
                self.wrap_pending = True
            else:
                self.col += 1

    def _csi(self, private, params, final):
        args = [int(p) if p else 0 for p in params.split(";")] if params else []
        first = args[0] if args else 0
        if private == "?":
            if first == 25 and final in "hl":
                self.cursor_shown = final == "h"
            return
        self.wrap_pending = False
        if final == "H":
            row = (args[0] if len(args) > 0 and args[0] else 1) - 1
            col = (args[1] if len(args) > 1 and args[1] else 1) - 1
            self.row, self.col = min(row, self.rows - 1), min(col, self.cols - 1)
        elif final == "J":
            rows = range(self.rows) if first == 2 else range(self.row + 1, self.rows)
            for r in rows:
                self.cells[r] = [" "] * self.cols
            if first != 2:
                self.cells[self.row][self.col:] = [" "] * (self.cols - self.col)
        elif final == "K":
            start = 0 if first == 2 else self.col
            self.cells[self.row][start:] = [" "] * (self.cols - start)
        elif final == "m":
            self.colours_reset = not args or args == [0]
