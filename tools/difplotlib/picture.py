"""The picture: the clocks' differences above, their drift rates below."""

import datetime
import math

from matplotlib import dates as mdates
from matplotlib.figure import Figure

from .drift import CLOCK_NAMES, CMOS, COMPUTER, seconds

STYLE = {
    COMPUTER: dict(color="tab:blue", marker="o"),
    CMOS: dict(color="tab:orange", marker="s"),
}


def _label(ax, down: str, what: str, up: str):
    """The axis label, read upwards, says what up and down mean; beside
    the axis it hides no point."""
    ax.set_ylabel(f"\u2190 {down}     {what}     {up} \u2192")


def _differences(ax, records):
    when = [r.when for r in records]
    for clock in (COMPUTER, CMOS):
        values = [seconds(r, clock) for r in records]
        if all(v is None for v in values):
            continue
        y = [math.nan if v is None else v for v in values]
        ax.plot(when, y, linestyle="-", linewidth=0.8, alpha=0.9, markersize=5,
                label=CLOCK_NAMES[clock], **STYLE[clock])
    ax.axhline(0.0, color="0.5", linewidth=0.8)
    _label(ax, "slow", "clock \u2212 received time (s)", "fast")
    # Above the panel, where no point can hide behind it.
    ax.legend(loc="lower right", bbox_to_anchor=(1.0, 1.0), ncol=3, frameon=False, fontsize=9)


def _steps(intervals, clock):
    """The rate of each interval as a level line over it; a gap where
    there is no rate."""
    x, y = [], []
    for span in intervals:
        r = span.rates[clock]
        if r is None:
            x.append(span.start.when)
            y.append(math.nan)
            continue
        x += [span.start.when, span.end.when]
        y += [r, r]
    return x, y


def _rates(ax, intervals):
    drawn = False
    for clock in (COMPUTER, CMOS):
        x, y = _steps(intervals, clock)
        if all(math.isnan(v) for v in y):
            continue
        ax.plot(x, y, linewidth=1.6, color=STYLE[clock]["color"], label=CLOCK_NAMES[clock])
        drawn = True
    ax.axhline(0.0, color="0.5", linewidth=0.8)
    _label(ax, "losing", "drift (s/day)", "gaining")
    if not drawn:
        ax.text(0.5, 0.5, "no rate: no two records with time between them",
                transform=ax.transAxes, ha="center", va="center", color="0.35")


def _sets(axes, intervals):
    """A thin line through both panels at each set of the clocks."""
    when = sorted({span.start.when for span in intervals if span.is_set})
    for i, t in enumerate(when):
        for ax in axes:
            ax.axvline(t, color="0.6", linestyle=":", linewidth=1.0,
                       label="clock set" if i == 0 and ax is axes[0] else None)


def draw(out: str, title: str, records, intervals):
    """Writes the picture to out; its format follows the name's ending."""
    fig = Figure(figsize=(10, 7), layout="constrained")
    top, bottom = fig.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 2]})
    _sets((top, bottom), intervals)
    _differences(top, records)
    _rates(bottom, intervals)
    for ax in (top, bottom):
        ax.grid(True, color="0.9")
    locator = mdates.AutoDateLocator()
    bottom.xaxis.set_major_locator(locator)
    bottom.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    first, last = min(r.when for r in records), max(r.when for r in records)
    if first == last:
        # One moment only: a day either side rather than years.
        bottom.set_xlim(first - datetime.timedelta(days=1), last + datetime.timedelta(days=1))
    fig.suptitle(title)
    fig.savefig(out, dpi=100)
