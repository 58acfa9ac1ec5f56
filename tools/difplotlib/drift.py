"""Differences in seconds and drift rates, with the program's arithmetic.

The rate line of krondal divides the difference measured now less the
previous record's difference (both in seconds) by the days between the
two: the whole days between the dates plus the hour, minute and second
fields' differences, in single precision like every stored value.

A call that sets the clocks writes two records of one time: the
difference before the set and what the set left. The step between them is
the set, not a drift: no time passes over it, and it has no rate. The
record after it is the last difference known, from which the next call's
rate runs; that call, when it sets the clocks too, takes its rate from its
own record before the set, so its rate line is the rate of the interval
that ends at that record.
"""

from dataclasses import dataclass
from typing import List, Optional

from .records import UNIT_SECONDS, Record, single

COMPUTER, CMOS = 0, 1
CLOCK_NAMES = ("computer clock", "CMOS clock")


def _difference(record: Record, clock: int):
    if clock == COMPUTER:
        return record.compdif, record.compunit
    if record.has_cmos:
        return record.cmosdif, record.cmosunit
    return None, None


def seconds(record: Record, clock: int) -> Optional[float]:
    """The clock's difference in seconds, as the rate estimate holds the
    previous one; None for a record without that clock."""
    value, unit = _difference(record, clock)
    return None if value is None else single(value * UNIT_SECONDS[unit])


def elapsed_days(prev: Record, cur: Record) -> float:
    days = single(float(cur.date.toordinal() - prev.date.toordinal()))
    t = (cur.hour - prev.hour) / 24.0
    t += (cur.min - prev.min) / 1440.0
    t += (cur.sec - prev.sec) / 86400.0
    return single(t + days)


def rate(prev: Record, cur: Record, clock: int) -> Optional[float]:
    """Seconds a day the clock's difference grew from prev to cur; None
    when one of them lacks the clock or no time passed between them."""
    before = seconds(prev, clock)
    value, unit = _difference(cur, clock)
    days = elapsed_days(prev, cur)
    if before is None or value is None or days == 0.0:
        return None
    return single((value * UNIT_SECONDS[unit] - before) / days)


@dataclass
class Interval:
    start: Record
    end: Record
    days: float
    rates: List[Optional[float]]  # per clock, COMPUTER and CMOS

    @property
    def is_set(self) -> bool:
        """Two records of one time: a set of the clocks between them."""
        return self.days == 0.0


def intervals(records: List[Record]) -> List[Interval]:
    """One interval between each record and the one before it in the file,
    as each call compares with the last record written before it."""
    return [Interval(a, b, elapsed_days(a, b), [rate(a, b, COMPUTER), rate(a, b, CMOS)])
            for a, b in zip(records, records[1:])]
