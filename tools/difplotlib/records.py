"""The records of krondal.dif, read as krondal reads them.

krondal reads each record with the formats
    " %2d-%2d-%2d %2d:%2d:%2d%9f%c"  and  " %9f%c"
into single-precision floats, takes the newline as the CMOS unit of a
record written without CMOS clock, and adds 100 to a year below 80.
The file is a DOS text file: CR LF reads as LF, and a Ctrl-Z that is the
file's last byte ends it; one amid the file is passed over.

krondal stops at the first record that does not convert; here such a
record is counted and reading goes on with the next line, and no record
takes fields from the line after it. A record whose date, time of day or
unit letters are none (month 13, "x" for a unit) is counted with them:
it cannot be placed or turned into seconds.
"""

import datetime
import math
import os
import re
import stat
import struct
from array import array
from dataclasses import dataclass, field
from typing import List, Optional

CTRL_Z = "\x1a"
BLANKS_IN_LINE = " \t\v\f\r"  # scanf's white space, but the line end
UNIT_SECONDS = {"d": 86400.0, "h": 3600.0, "m": 60.0, "s": 1.0}
NO_CMOS_UNIT = "\n"

_FLOAT = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)")
_EXPONENT = re.compile(r"[eE][+-]?\d+")
_INTEGER = re.compile(r"[+-]?\d+")


_SINGLE = struct.Struct("f")


def single(x: float) -> float:
    """x rounded to single precision, as the program stores it; inf when
    it does not fit."""
    try:
        return _SINGLE.unpack(_SINGLE.pack(x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def singles(values: list) -> list:
    """single() of each value at once (None stays None): a file may hold
    a hundred thousand."""
    rounded = array("f", [0.0 if v is None else v for v in values]).tolist()
    return [None if v is None else r for v, r in zip(values, rounded)]


@dataclass
class Record:
    line: int             # line number in the file, from 1
    yr: int               # years since 1900, widened
    mon: int
    day: int
    hour: int
    min: int
    sec: int
    compdif: float        # single precision, in compunit
    compunit: str
    cmosdif: float        # single precision, in cmosunit
    cmosunit: str         # NO_CMOS_UNIT for a record without CMOS clock
    date: datetime.date = field(init=False, repr=False, compare=False)
    when: datetime.datetime = field(init=False, repr=False, compare=False)

    def __post_init__(self):
        # Worked out once: every interval and every printed line asks for them.
        self.date = datetime.date(1900 + self.yr, self.mon, self.day)
        # A second of 60 (a leap second as received) runs into the next minute.
        self.when = datetime.datetime(self.date.year, self.mon, self.day) + datetime.timedelta(
            hours=self.hour, minutes=self.min, seconds=self.sec)

    @property
    def has_cmos(self) -> bool:
        return self.cmosunit != NO_CMOS_UNIT


@dataclass
class DifFile:
    records: List[Record]
    unconverted: List[int]  # line numbers of what did not convert


def dos_text(raw: bytes) -> str:
    """The characters a DOS program reads from the file in text mode."""
    text = raw.decode("latin-1")
    if text.endswith(CTRL_Z):
        text = text[:-1]
    # A CR LF parted by a Ctrl-Z is a CR and an LF, as the program reads it.
    return text.replace("\r\n", "\n").replace(CTRL_Z, "")


class _LineScanner:
    """scanf's conversions from a place in the text; no conversion passes
    the end of the line it starts on. Only %c takes a line end, so the
    line ends there: nothing is looked for ahead of where it is."""

    def __init__(self, text: str, pos: int):
        self.text = text
        self.pos = pos
        self.end = len(text)
        self.took_line_end = False

    def _blanks(self):
        while self.pos < self.end and self.text[self.pos] in BLANKS_IN_LINE:
            self.pos += 1

    def _number(self, width: int, pattern) -> Optional[str]:
        self._blanks()
        window = self.text[self.pos:min(self.pos + width, self.end)]
        m = pattern.match(window)
        if not m:
            return None
        taken = m.group()
        if pattern is _FLOAT:
            rest = window[m.end():]
            if rest[:1] in ("e", "E"):
                # scanf takes the exponent mark; without its digits the
                # number does not convert.
                e = _EXPONENT.match(rest)
                if not e:
                    return None
                taken += e.group()
        self.pos += len(taken)
        return taken

    def integer(self, width: int) -> Optional[int]:
        text = self._number(width, _INTEGER)
        return int(text) if text is not None else None

    def real(self, width: int) -> Optional[float]:
        text = self._number(width, _FLOAT)
        if text is None:
            return None
        value = single(float(text))
        # A difference too large for the program's float is no difference.
        return value if math.isfinite(value) else None

    def char(self) -> Optional[str]:
        if self.pos >= self.end:
            return None
        c = self.text[self.pos]
        self.pos += 1
        if c == "\n":
            self.took_line_end = True
            self.end = self.pos
        return c

    def literal(self, c: str) -> bool:
        if self.pos >= self.end or self.text[self.pos] != c:
            return False
        self.pos += 1
        return True

    def blank(self):
        self._blanks()


RECORD_FORMATS = (" %2d-%2d-%2d %2d:%2d:%2d%9f%c", " %9f%c")
_DIRECTIVE = re.compile(r"%(\d*)([dfc])|(.)", re.S)


def _scanf(scan: _LineScanner, fmt: str) -> Optional[list]:
    """The values of one scanf format, or None when one does not convert."""
    values = []
    for width, kind, other in _DIRECTIVE.findall(fmt):
        if other == " ":
            scan.blank()
            continue
        if other:
            value = scan.literal(other) or None
        elif kind == "c":
            value = scan.char()
        elif kind == "d":
            value = scan.integer(int(width))
        else:
            value = scan.real(int(width))
        if value is None:
            return None
        if not other:
            values.append(value)
    return values


def _fields(scan: _LineScanner) -> Optional[list]:
    """The ten fields of one record, or None when one does not convert."""
    fields = []
    for fmt in RECORD_FORMATS:
        values = _scanf(scan, fmt)
        if values is None:
            return None
        fields += values
    return fields


def _days_in_month(year: int, mon: int) -> int:
    following = datetime.date(year + mon // 12, mon % 12 + 1, 1)
    return (following - datetime.date(year, mon, 1)).days


def _record(line_number: int, fields: list) -> Optional[Record]:
    """The record the fields make, or None when they name no real time or unit."""
    yr, mon, day, hour, minute, sec, compdif, compunit, cmosdif, cmosunit = fields
    if yr < 80:
        yr += 100
    if compunit not in UNIT_SECONDS or (cmosunit not in UNIT_SECONDS and cmosunit != NO_CMOS_UNIT):
        return None
    if not (1 <= mon <= 12 and 1 <= day <= _days_in_month(1900 + yr, mon)):
        return None
    if not (0 <= hour <= 23 and 0 <= minute <= 59 and 0 <= sec <= 60):
        return None
    return Record(line_number, yr, mon, day, hour, minute, sec, compdif, compunit, cmosdif, cmosunit)


# A line as the program writes it (and as most files hold nothing else),
# read at once; any other line goes through the scanner. Both give the
# same fields for such a line.
_WRITTEN = re.compile(r"(\d\d?)-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) +(-?\d+\.\d+)([dhms]) +(-?\d+\.\d+)([dhms]?)\n")


def _written(text: str, pos: int):
    """The fields of a line at pos in the writer's own format, or None."""
    m = _WRITTEN.match(text, pos)
    if not m:
        return None
    yr, mon, day, hour, minute, sec, comp, compunit, cmos, cmosunit = m.groups()
    # Each number within the reader's width of 9; a record without its
    # CMOS part takes the line end as its unit.
    if len(comp) > 9 or len(cmos) > 9:
        return None
    values = [single(float(comp)), single(float(cmos))]
    if not all(math.isfinite(v) for v in values):
        return None
    return ([int(yr), int(mon), int(day), int(hour), int(minute), int(sec), values[0], compunit, values[1],
             cmosunit or NO_CMOS_UNIT], m.end())


def parse(text: str) -> DifFile:
    """The records of a file's text (as dos_text gives it), in file order."""
    records, unconverted = [], []
    pos, n = 0, len(text)
    line_number = 1
    while True:
        # The format's leading blank: any white space, line ends too.
        while pos < n and text[pos] in BLANKS_IN_LINE + "\n":
            line_number += text[pos] == "\n"
            pos += 1
        if pos >= n:
            break
        fast = _written(text, pos)
        if fast:
            record = _record(line_number, fast[0])
            if record:
                records.append(record)
                pos = fast[1]
                line_number += 1
                continue
        # Records may follow one another on one line: each is read from
        # where the last ended, and no further than it takes.
        scan = _LineScanner(text, pos)
        fields = _fields(scan)
        record = _record(line_number, fields) if fields else None
        if record:
            records.append(record)
            line_number += scan.took_line_end
            pos = scan.pos
        else:
            unconverted.append(line_number)
            eol = text.find("\n", pos)
            pos = n if eol < 0 else eol + 1
            line_number += eol >= 0
    return DifFile(records, unconverted)


# The most of a file that is read: some 110000 records, two a day for
# over a century. More would take minutes to read and draw, and is no
# file the program wrote but a copy gone wrong.
MOST_BYTES = 4 * 1024 * 1024
LATEST_LINES = 100000

_KINDS = ((stat.S_ISDIR, "directory"), (stat.S_ISCHR, "character device"), (stat.S_ISBLK, "block device"),
          (stat.S_ISFIFO, "pipe"), (stat.S_ISSOCK, "socket"))


class Refused(Exception):
    """A file that is not read: the message says why."""


def _regular(path: str, mode: int):
    if not stat.S_ISREG(mode):
        kind = next((name for test, name in _KINDS if test(mode)), "special file")
        raise Refused(f"{path} is not a regular file but a {kind}: difplot reads only a file "
                       "kept on disk, as a device or a pipe may never end")


def _too_big(path: str, size: int):
    return Refused(f"{path}: {size} bytes, more than the {MOST_BYTES} difplot reads (some 110000 records, "
                   f"two a day for over a century); its latest records: "
                   f"tail -n {LATEST_LINES} {path} > latest.dif")


def read(path: str) -> DifFile:
    """Raises OSError when the file cannot be read, Refused when it is no
    regular file or larger than MOST_BYTES."""
    # Looked at before it is opened: opening a serial line or a pipe can
    # itself wait or have effects.
    _regular(path, os.stat(path).st_mode)
    # Not waiting should a pipe have taken its place since.
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    with os.fdopen(fd, "rb") as f:
        st = os.fstat(fd)
        _regular(path, st.st_mode)
        if st.st_size > MOST_BYTES:
            raise _too_big(path, st.st_size)
        # A file that grows while it is read is read no further than the bound.
        raw = f.read(MOST_BYTES + 1)
        if len(raw) > MOST_BYTES:
            raise _too_big(path, os.fstat(fd).st_size)
    return parse(dos_text(raw))
