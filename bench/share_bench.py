"""share_bench.py -- what a network drive costs a visit: the sim ELDERON with
LORD's directory on a local drive and on a share of a private smbd on the
loopback address, the caller's two waits of the ledger benchmark (the C
that climbs to the house's first line: the ledger search; the key after
the oracle to the verdict: the record's save, the mail and the news), with
ELDERON.DAT holding no players (the visit's other file calls) and many.

    python3 bench/share_bench.py [--build DIR] [--records 0,100000] [--runs 3]

Prints the median of the runs in seconds for each drive, and the share's
time as a multiple of the local drive's.
"""
import argparse
import os
import shutil
import statistics
import sys

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SRC, "tests", "lib"))
import ledger_bench  # noqa: E402
import smbserver  # noqa: E402


def share_run(build, d, cycles):
    srv = smbserver.start(d)
    saved = {k: os.environ.get(k) for k in ("PC_DRIVE_C", "PC_SMB_AUTH")}
    os.environ.update(PC_DRIVE_C=srv.url(), PC_SMB_AUTH=srv.auth_file())
    try:
        return ledger_bench.sim_run(build, d, cycles)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        srv.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(SRC, "build"))
    ap.add_argument("--records", default="0,100000")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    print("%8s  %-6s %11s %11s" % ("records", "drive", "to house s", "verdict s"))
    for n in (int(x) for x in a.records.split(",")):
        ledger = ledger_bench.records(n)
        got = {}
        for drive, run in (("local", ledger_bench.sim_run), ("share", share_run)):
            doors, verdicts = [], []
            for _ in range(a.runs):
                d = ledger_bench.lord_dir(ledger)
                try:
                    door, verdict = run(build, d, 0)
                finally:
                    shutil.rmtree(d, True)
                doors.append(door)
                verdicts.append(verdict)
            got[drive] = (statistics.median(doors), statistics.median(verdicts))
            print("%8d  %-6s %11.3f %11.3f" % (n, drive, *got[drive]), flush=True)
        print("%8d  %-6s %10.1fx %10.1fx" % (n, "ratio", got["share"][0] / got["local"][0],
                                             got["share"][1] / got["local"][1]), flush=True)


if __name__ == "__main__":
    main()
