"""Differences in seconds and drift rates, with the program's arithmetic.

The rate line of krondal divides the difference measured now less the
previous record's difference (both in seconds) by the days between the
two: the whole days between the dates plus the hour, minute and second
fields' differences, in single precision like every stored value.

A call that sets the clocks writes two records of one time: the
difference before the set and what the set left (older files may hold two
alike where a system ignored the sets: no set happened there). The step between them is
the set, not a drift: no time passes over it, and it has no rate. The
record after it is the last difference known, from which the next call's
rate runs; that call, when it sets the clocks too, takes its rate from its
own record before the set, so its rate line is the rate of the interval
that ends at that record.
"""

from dataclasses import dataclass
from typing import List, Optional

from .records import UNIT_SECONDS, Record, single, singles

COMPUTER, CMOS = 0, 1
CLOCK_NAMES = ("computer clock", "CMOS clock")


def _difference(record: Record, clock: int):
    if clock == COMPUTER:
        return record.compdif, record.compunit
    if record.has_cmos:
        return record.cmosdif, record.cmosunit
    return None, None


def _measured(record: Record, clock: int) -> Optional[float]:
    """The clock's difference in seconds as the comparison measures it (in
    double precision); None for a record without that clock."""
    value, unit = _difference(record, clock)
    return None if value is None else value * UNIT_SECONDS[unit]


def seconds(record: Record, clock: int) -> Optional[float]:
    """The clock's difference in seconds, as the rate estimate holds the
    previous one; None for a record without that clock."""
    value = _measured(record, clock)
    return None if value is None else single(value)


def _elapsed_parts(prev: Record, cur: Record):
    """The whole days between the dates, and the rest from the hour, minute
    and second fields, before they are added and stored."""
    t = (cur.hour - prev.hour) / 24.0
    t += (cur.min - prev.min) / 1440.0
    t += (cur.sec - prev.sec) / 86400.0
    return float(cur.date.toordinal() - prev.date.toordinal()), t


def elapsed_days(prev: Record, cur: Record) -> float:
    days, t = _elapsed_parts(prev, cur)
    return single(t + single(days))


def _rate(before: Optional[float], now: Optional[float], days: float) -> Optional[float]:
    """The rate before it is stored in single precision."""
    if before is None or now is None or days == 0.0:
        return None
    return (now - before) / days


def rate(prev: Record, cur: Record, clock: int) -> Optional[float]:
    """Seconds a day the clock's difference grew from prev to cur; None
    when one of them lacks the clock or no time passed between them."""
    r = _rate(seconds(prev, clock), _measured(cur, clock), elapsed_days(prev, cur))
    return None if r is None else single(r)


@dataclass
class Interval:
    start: Record
    end: Record
    days: float
    rates: List[Optional[float]]  # per clock, COMPUTER and CMOS

    @property
    def is_set(self) -> bool:
        """Two records of one time that differ: a set of the clocks between
        them. Two alike (written where a system ignored the sets, as DOSBox
        does) show no set."""
        return self.days == 0.0 and any(seconds(self.start, c) != seconds(self.end, c) for c in (COMPUTER, CMOS))


def intervals(records: List[Record]) -> List[Interval]:
    """One interval between each record and the one before it in the file,
    as each call compares with the last record written before it."""
    # Each step at once for all records and intervals: a file may hold
    # a hundred thousand, and the arithmetic is the same as rate()'s.
    clocks = (COMPUTER, CMOS)
    measured = _measured_all(records)
    held = [singles(m) for m in measured]
    parts = [_elapsed_parts(a, b) for a, b in zip(records, records[1:])]
    whole = singles([days for days, _ in parts])
    spans = singles([t + d for (_, t), d in zip(parts, whole)])
    rates = [singles([_rate(held[c][i], measured[c][i + 1], days) for i, days in enumerate(spans)]) for c in clocks]
    return [Interval(records[i], records[i + 1], days, [rates[COMPUTER][i], rates[CMOS][i]])
            for i, days in enumerate(spans)]


def _measured_all(records: List[Record]) -> List[List[Optional[float]]]:
    return [[_measured(r, c) for r in records] for c in (COMPUTER, CMOS)]


def held_seconds(records: List[Record]) -> List[List[Optional[float]]]:
    """seconds() of every record, per clock (COMPUTER, CMOS)."""
    return [singles(m) for m in _measured_all(records)]
