"""tools/difplot on a difference file made on DOS, and on the files of
series of calls on the virtual PC.

    difplot_test.py data       the plotted numbers, the errors
    difplot_test.py pictures   the PNG and SVG files (skipped without matplotlib)
    difplot_test.py calls SIM...  the rates against the program's rate lines,
                                  for calls made by each runner SIM

dos.dif holds, line by line: seconds on both clocks; CMOS in minutes; a
record without CMOS clock after the blanks of a record that did not fit
the disk; a record cut short inside its computer difference; hours and
days; a year 2000 written as " 0", minutes on both clocks; the step over
29 February 2000; an unknown unit letter; seconds again; then Ctrl-Z.
Every value expected below is worked out from those lines by hand.
"""

import os
import re
import resource
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "difplot")
FIXTURE = os.path.join(HERE, "dos.dif")
SKIP = 77
# The most difplot reads of a file: above it the file is refused.
MOST_BYTES = 4 * 1024 * 1024
RECORD = b"99-01-10 18:20:30   12.000s    15.00m\r\n"

NONE = None
# date and time: computer, CMOS difference in seconds
POINTS = [
    ("1998-12-15 06:00:00", 2.0, -1.0),
    ("1999-01-10 18:20:30", 12.0, 15 * 60.0),
    ("1999-02-01 12:00:00", -0.25, NONE),
    ("1999-12-31 23:00:00", 3 * 3600.0, 2 * 86400.0),
    ("2000-01-05 12:00:00", -15 * 60.0, 20 * 60.0),
    ("2000-03-01 12:00:00", 1.5, -2.0),
    ("2000-03-11 00:00:00", 2.0, -3.0),
]
# from, to, days between, computer and CMOS rate in seconds a day
E1 = 26 + 12 / 24 + 20 / 1440 + 30 / 86400
E2 = 22 - 6 / 24 - 20 / 1440 - 30 / 86400
RATES = [
    ("1998-12-15 06:00:00", "1999-01-10 18:20:30", E1, 10 / E1, 901 / E1),
    ("1999-01-10 18:20:30", "1999-02-01 12:00:00", E2, -12.25 / E2, NONE),
    ("1999-02-01 12:00:00", "1999-12-31 23:00:00", 333 + 11 / 24, 10800.25 / (333 + 11 / 24), NONE),
    ("1999-12-31 23:00:00", "2000-01-05 12:00:00", 4 + 13 / 24, -11700 / (4 + 13 / 24),
     -171600 / (4 + 13 / 24)),
    ("2000-01-05 12:00:00", "2000-03-01 12:00:00", 56.0, 901.5 / 56, -1202 / 56),
    ("2000-03-01 12:00:00", "2000-03-11 00:00:00", 9.5, 0.5 / 9.5, -1 / 9.5),
]
LEFT_OUT = "2 records did not convert and are left out (lines 4, 8)"
TITLE = "dos.dif: 1998-12-15 to 2000-03-11, 7 records used, 2 left out"


def run(*args, timeout=60, memory=None):
    """memory: a bound on the tool's address space, so that a read with no
    end fails rather than takes the machine's memory."""
    limit = None if memory is None else (lambda: resource.setrlimit(resource.RLIMIT_AS, (memory, memory)))
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, timeout=timeout,
                          preexec_fn=limit)


def run_without_matplotlib(*args):
    hide = ("import runpy, sys; sys.modules['matplotlib'] = None; sys.argv = sys.argv[1:]; "
            "runpy.run_path(sys.argv[0], run_name='__main__')")
    return subprocess.run([sys.executable, "-c", hide, TOOL, *args], capture_output=True, text=True, timeout=60)


def fixture_bytes():
    with open(FIXTURE, "rb") as f:
        return f.read()


def value(text):
    return None if text == "-" else float(text)


def parse_data(stdout, sets=None):
    points, rates = [], []
    for line in stdout.splitlines():
        f = line.split()
        if f and f[0] == "point":
            points.append((f[1] + " " + f[2], value(f[3]), value(f[4])))
        elif f and f[0] == "rate":
            rates.append((f[1] + " " + f[2], f[3] + " " + f[4], float(f[5]), value(f[6]), value(f[7])))
        elif f and f[0] == "set" and sets is not None:
            sets.append((f[1] + " " + f[2], *(value(v) for v in f[3:7])))
    return points, rates


class Case(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)

    def write(self, name, data: bytes):
        path = os.path.join(self.scratch.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assertNear(self, got, want, what, decimals=3):
        if want is None:
            self.assertIsNone(got, what)
            return
        self.assertIsNotNone(got, what)
        # Half the last printed decimal, and single precision: a few parts in 10^7.
        self.assertLessEqual(abs(got - want), 0.6 * 10 ** -decimals + 4e-7 * abs(want), f"{what}: {got} != {want}")


class Data(Case):
    def check(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(LEFT_OUT, result.stderr)
        self.assertIn(TITLE, result.stdout)
        points, rates = parse_data(result.stdout)
        self.assertEqual([p[0] for p in points], [p[0] for p in POINTS])
        for got, want in zip(points, POINTS):
            self.assertNear(got[1], want[1], f"computer at {want[0]}")
            self.assertNear(got[2], want[2], f"CMOS at {want[0]}")
        self.assertEqual([r[:2] for r in rates], [r[:2] for r in RATES])
        for got, want in zip(rates, RATES):
            self.assertNear(got[2], want[2], f"days from {want[0]}", decimals=6)
            self.assertNear(got[3], want[3], f"computer rate from {want[0]}")
            self.assertNear(got[4], want[4], f"CMOS rate from {want[0]}")

    def test_dos_file(self):
        self.check(run(FIXTURE, "--data"))

    def test_same_file_written_on_linux(self):
        linux = fixture_bytes().replace(b"\r\n", b"\n").rstrip(b"\x1a")
        self.check(run(self.write("dos.dif", linux), "--data"))

    def test_ctrl_z_amid_the_file_hides_no_record(self):
        # As a copy or an editor leaves one before records appended later;
        # only a Ctrl-Z that is the last byte ends the file.
        for name, data in [("at the start", b"\x1a" + fixture_bytes()),
                           ("twice at the start", b"\x1a\x1a" + fixture_bytes() + b"\x1a")]:
            with self.subTest(name):
                self.check(run(self.write("dos.dif", data), "--data"))
        # One between a CR and its LF leaves them a CR and a line end.
        result = run(self.write("crlf.dif", b"99-01-10 18:20:30   12.000s    15.00m\r\x1a\n"
                                            b"99-01-12 18:20:30   13.000s    15.00m\r\n"), "--data")
        self.assertEqual(result.returncode, 0, result.stderr)
        points, _ = parse_data(result.stdout)
        self.assertEqual([p[0] for p in points], ["1999-01-10 18:20:30", "1999-01-12 18:20:30"])

    def test_two_records_alike_of_one_time_are_no_set(self):
        # Written where the sets were ignored (DOSBox): no set happened.
        dif = (b"99-01-10 18:20:30   12.000s    15.00m\r\n99-01-10 18:20:30   12.000s    15.00m\r\n"
               b"99-01-12 18:20:30   13.000s    15.00m\r\n")
        result = run(self.write("noset.dif", dif), "--data")
        self.assertEqual(result.returncode, 0, result.stderr)
        sets = []
        points, rates = parse_data(result.stdout, sets)
        self.assertEqual(len(points), 3)
        self.assertEqual(sets, [])
        self.assertNear(rates[-1][3], 0.5, "computer rate")

    def test_output_cut_short_by_its_reader(self):
        # difplot --data | head: the reader closes the pipe; no traceback.
        lines = b"".join(b"99-%02d-%02d 12:00:00    %d.000s     0.00s\r\n" % (1 + i // 28 % 12, 1 + i % 28, i % 9)
                         for i in range(5000))
        proc = subprocess.Popen([sys.executable, TOOL, self.write("long.dif", lines), "--data"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        proc.stdout.readline()
        proc.stdout.close()
        err = proc.stderr.read().decode()
        proc.wait(timeout=60)
        proc.stderr.close()
        self.assertNotIn("Traceback", err)
        self.assertNotIn("Error", err)

    def test_two_records_of_one_time_are_a_set_with_no_rate(self):
        # Before the set, what it left, and two days later.
        dif = (b"99-01-10 18:20:30   12.000s    15.00m\r\n99-01-10 18:20:30    0.050s     0.00s\r\n"
               b"99-01-12 18:20:30    1.050s    -2.00s\r\n")
        result = run(self.write("set.dif", dif), "--data")
        self.assertEqual(result.returncode, 0, result.stderr)
        sets = []
        points, rates = parse_data(result.stdout, sets)
        self.assertEqual(len(points), 3)
        self.assertEqual(sets, [("1999-01-10 18:20:30", 12.0, 0.05, 900.0, 0.0)])
        # The drift runs from what the set left.
        self.assertEqual([r[:2] for r in rates], [("1999-01-10 18:20:30", "1999-01-12 18:20:30")])
        self.assertNear(rates[0][3], 0.5, "computer rate after the set")
        self.assertNear(rates[0][4], -1.0, "CMOS rate after the set")

    def test_years_below_80_are_2000_on(self):
        years = b" 79-12-31 23:59:59    1.000s     0.00\r\n80-01-01 00:00:00    1.000s     0.00\r\n"
        result = run(self.write("years.dif", years), "--data")
        self.assertEqual(result.returncode, 0, result.stderr)
        points, rates = parse_data(result.stdout)
        self.assertEqual([p[0] for p in points], ["2079-12-31 23:59:59", "1980-01-01 00:00:00"])
        # 100 years back, 25 of them leap years, less one second.
        self.assertNear(rates[0][2], -(100 * 365 + 25) - 1 / 86400, "days back", decimals=6)

    def test_files_that_give_nothing_to_draw(self):
        cases = [
            ("missing", None, "cannot read"),
            ("empty", b"", "holds no record"),
            ("blanks only", b"      \r\n\r\n   \x1a", "holds no record"),
            ("damaged only", b"99-06-15 12:00:00    1.\r\n99-13-01 12:00:00    1.000s     0.00\r\n",
             "2 records did not convert"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                path = os.path.join(self.scratch.name, "missing.dif") if data is None else self.write(name, data)
                result = run(path, "--data")
                self.assertEqual(result.returncode, 2, result.stdout)
                self.assertIn(message, result.stderr)
                self.assertNotIn("point", result.stdout)

    def test_what_is_no_regular_file_is_refused_at_once(self):
        # A link named krondal.dif to a device, or a pipe no one writes:
        # reading it would never end.
        zero = os.path.join(self.scratch.name, "zero.dif")
        os.symlink("/dev/zero", zero)
        fifo = os.path.join(self.scratch.name, "fifo.dif")
        os.mkfifo(fifo)
        for name, path, kind in [("link to /dev/zero", zero, "character device"), ("/dev/zero", "/dev/zero",
                                  "character device"), ("pipe", fifo, "pipe"), ("directory", self.scratch.name,
                                                                               "directory")]:
            with self.subTest(name):
                try:
                    result = run(path, "--data", timeout=20, memory=1 << 30)
                except subprocess.TimeoutExpired:
                    self.fail(f"{name}: difplot still reading after 20 s")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(f"{path} is not a regular file but a {kind}", result.stderr)
                self.assertNotIn("Traceback", result.stderr)

    def test_a_file_above_the_most_it_reads_is_refused_with_the_reason(self):
        # Whole records to the byte at the bound; then more, filled with NULs.
        whole = RECORD * (MOST_BYTES // len(RECORD))
        at_bound = whole + b" " * (MOST_BYTES - len(whole))
        result = run(self.write("at.dif", at_bound), "--data")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.count("\npoint "), MOST_BYTES // len(RECORD))
        big = os.path.join(self.scratch.name, "big.dif")
        for name, size in [("one byte more", MOST_BYTES + 1), ("100 MB", 100_000_000)]:
            with self.subTest(name):
                with open(big, "wb") as f:
                    f.write(at_bound)
                    f.truncate(size)
                result = run(big, "--data", timeout=20)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(f"{big}: {size} bytes, more than the {MOST_BYTES} difplot reads", result.stderr)
                self.assertIn(f"tail -n 100000 {big}", result.stderr)
                self.assertNotIn("point", result.stdout)

    def test_records_on_one_line_are_read_one_by_one(self):
        # Parted by blanks, not line ends, as scanf reads them: each record
        # is read from where the one before ended, looking at its own
        # characters only, so that such a file takes time as it grows, not
        # as its square (4 MiB: minutes).
        sys.dont_write_bytecode = True
        sys.path.insert(0, os.path.dirname(TOOL))
        from difplotlib import records

        class Counted(str):
            """Counts the characters handed out by indexing and slicing."""
            taken = 0

            def __getitem__(self, key):
                part = str.__getitem__(self, key)
                Counted.taken += len(part)
                return part

        count = 20000
        text = Counted(" ".join([RECORD.decode().strip()] * count) + "\n")
        dif = records.parse(text)
        self.assertEqual(len(dif.records), count)
        self.assertEqual(dif.unconverted, [])
        self.assertEqual({r.line for r in dif.records}, {1})
        self.assertLess(Counted.taken, 2 * len(text))

    def test_text_needs_no_matplotlib_and_a_picture_says_it_does(self):
        self.check(run_without_matplotlib(FIXTURE, "--data"))
        result = run_without_matplotlib(FIXTURE, "-o", os.path.join(self.scratch.name, "drift.png"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("needs matplotlib", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.scratch.name, "drift.png")))

    def test_options_that_name_no_picture(self):
        for args in ([FIXTURE], [FIXTURE, "-o", os.path.join(self.scratch.name, "drift.jpg")]):
            with self.subTest(args=args[1:]):
                self.assertEqual(run(*args).returncode, 2)


class Pictures(Case):
    def setUp(self):
        super().setUp()
        self.png = os.path.join(self.scratch.name, "drift.png")
        self.svg = os.path.join(self.scratch.name, "drift.svg")
        for out in (self.png, self.svg):
            result = run(FIXTURE, "-o", out)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(LEFT_OUT, result.stderr)

    def test_png_holds_both_clocks(self):
        import numpy
        from matplotlib import image
        pixels = image.imread(self.png)[:, :, :3]
        self.assertGreater(pixels.shape[0], 300)
        self.assertGreater(pixels.shape[1], 400)
        for name, rgb in (("computer clock", (0x1f, 0x77, 0xb4)), ("CMOS clock", (0xff, 0x7f, 0x0e))):
            colour = numpy.array(rgb) / 255.0
            drawn = (numpy.abs(pixels - colour).max(axis=2) < 0.02).sum()
            self.assertGreater(drawn, 200, f"{name} hardly drawn")

    def test_svg_is_a_drawing_with_its_title(self):
        from xml.etree import ElementTree
        parser = ElementTree.XMLParser(target=ElementTree.TreeBuilder(insert_comments=True))
        root = ElementTree.parse(self.svg, parser).getroot()
        svg = "{http://www.w3.org/2000/svg}"
        self.assertEqual(root.tag, svg + "svg")
        self.assertGreater(len(root.findall(f".//{svg}path")), 50)
        texts = {c.text.strip() for c in root.iter() if c.tag is ElementTree.Comment}
        for text in (TITLE, "computer clock", "CMOS clock"):
            self.assertIn(text, texts)


class Calls(Case):
    """Series of calls on one virtual PC, days apart, its clocks drifting:
    each rate line of the program is the rate of the interval that ends
    at the call's record (its first, made before any set)."""

    PC = ["--utc", "2026-06-01 12:00:00", "--clock-offset", "7", "--cmos-offset", "-4",
          "--clock-ppm", "50", "--cmos-ppm", "-40"]
    SERIES = [("always set", "sssss", "1d", 1.0), ("never set", "ddddd", "2d", 2.0),
              ("set every other call", "sdsdsd", "1d", 1.0), ("the first leaves them", "dsdsds", "36h", 1.5)]
    RATE = re.compile(r"\n Approximate rate offset= (-?\d+\.\d{3}) sec/day\.\n")
    TICK = 65536 / 1193182

    def series(self, sim, sets, after):
        """The rate lines of each call, and the file's data."""
        lines = []
        for i, s in enumerate(sets):
            with open(os.path.join(self.scratch.name, "krondal.cfg"), "wb") as f:
                f.write(f"T555\r\n1ehn{s}An\r\nm\r\n1 1\r\n".encode())
            where = self.PC if i == 0 else ["--after", after]
            call = subprocess.run([sim, "--state", "pc.state", *where, "--input", "", "--"], cwd=self.scratch.name,
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(call.returncode, 0, call.stdout + call.stderr)
            lines.append([float(v) for v in self.RATE.findall(call.stdout)])
        result = run(os.path.join(self.scratch.name, "krondal.dif"), "--data")
        self.assertEqual(result.returncode, 0, result.stderr)
        found = []
        points, rates = parse_data(result.stdout, found)
        return lines, points, rates, found

    def test_rates_are_the_programs(self):
        for sim in SIMS:
            for name, sets, after, days in self.SERIES:
                with self.subTest(sim=os.path.basename(sim), series=name):
                    for f in os.listdir(self.scratch.name):
                        os.remove(os.path.join(self.scratch.name, f))
                    lines, points, rates, found = self.series(sim, sets, after)
                    self.assertEqual(len(points), len(sets) + sets.count("s"))
                    self.assertEqual(len(found), sets.count("s"))
                    # One interval of drift before each call after the first.
                    self.assertEqual(len(rates), len(sets) - 1)
                    self.assertEqual(lines[0], [])
                    for k, (line, rate) in enumerate(zip(lines[1:], rates), start=2):
                        self.assertEqual(len(line), 2, f"call {k}")
                        self.assertAlmostEqual(rate[2], days, delta=0.01)
                        if sets[k - 1] == "s":
                            # The same record, the same arithmetic.
                            self.assertEqual(line, list(rate[3:5]), f"call {k}")
                        else:
                            # The comparison reads the clocks a few lines after the record.
                            self.assertLessEqual(abs(line[0] - rate[3]), 2 * self.TICK / days, f"call {k}")
                            self.assertLessEqual(abs(line[1] - rate[4]), 2.0 / days, f"call {k}")


SIMS = []


def main():
    part = sys.argv[1] if len(sys.argv) > 1 else ""
    suites = {"data": Data, "pictures": Pictures, "calls": Calls}
    if part == "calls":
        SIMS.extend(os.path.abspath(p) for p in sys.argv[2:])
        if not SIMS:
            sys.exit(f"usage: {sys.argv[0]} calls SIM...")
    if part not in suites:
        sys.exit(f"usage: {sys.argv[0]} {'|'.join(suites)}")
    if part == "pictures":
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            print(f"SKIP: {sys.executable} has no matplotlib (Debian: python3-matplotlib)")
            sys.exit(SKIP)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(suites[part])
    ok = unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
