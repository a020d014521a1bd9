#!/usr/bin/env python3
"""Calibration of the whole chain: measurements simulated from a known truth,
each analysed with its uncertainty budget; how often each 95 % interval holds
the true activity.

Every case draws its nuclide (tritium or carbon-14), 3 to 6 sources of random
masses, with or without background, and a seed of its own, simulates the
counting files with orvantis-sim and runs the measurement file with the
budget. The fraction of cases whose interval holds the truth is printed for
the Monte Carlo interval, the GUM interval and the classic "+-" taken twice;
the run fails when the Monte Carlo fraction lies outside 95 +- 3 %.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

NUCLIDES = {
    # name: scintillator entry, true kB [cm/MeV], statistics, ETA0 range of the points, time [s]
    "H-3": (1, 0.0110, "binomial", "0.18,0.08,4", 300),
    "C-14": (3, 0.0085, "polya", "0.17,0.04,4", 200),
}
ACTIVITY = 25.0  # kBq/g
NUMBER = r"(-?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)"


def case_plan(index, seed):
    rng = random.Random(seed * 1000003 + index)
    nuclide = "H-3" if index % 2 == 0 else "C-14"
    sources = rng.randint(3, 6)
    masses = ",".join(f"{rng.uniform(10, 30):.3f}" for _ in range(sources))
    background = rng.random() < 0.5
    return nuclide, masses, background, rng.randrange(1, 2**62)


def run_case(args, index):
    nuclide, masses, background, sim_seed = case_plan(index, args.seed)
    scintillator, kB, statistics, eta0, time = NUCLIDES[nuclide]
    work = tempfile.mkdtemp(prefix="orvantis-validate-")
    try:
        shutil.copy(os.path.join(args.source, "examples", "DONNE.TAB"), work)
        sim = [os.path.join(args.build, "orvantis-sim"), "--table", "DONNE.TAB", "--nuclide", nuclide,
               "--scintillator", str(scintillator), "--kb", str(kB), "--light", "0.05", "--statistics", statistics,
               "--activity", str(ACTIVITY), "--masses", masses, "--eta0", eta0, "--time", str(time),
               "--repetitions", "2", "--seed", str(sim_seed), "--sources", "src.dat"]
        if background:
            sim += ["--background", "3.1,2.9,3.0,1.1", "--background-time", "600", "--background-repetitions", "2",
                    "--background-file", "bkg.dat"]
        subprocess.run(sim, cwd=work, check=True, capture_output=True)
        lines = [
            'job = "activity"', 'table = "DONNE.TAB"', f'nuclide = "{nuclide}"', f"scintillator = {scintillator}",
            f'statistics = "{statistics}"', "L = 0.05", "", "[counting]",
        ]
        if background:
            lines.append('background = "bkg.dat"')
        lines += ['sources = "src.dat"', "", "[closing]", "final_table = false", "", "[uncertainty]",
                  "coverage = 0.95", f"seed = {index + 1}"]
        if args.trials > 0:
            lines.append(f"monte_carlo_trials = {args.trials}")
        with open(os.path.join(work, "m.toml"), "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([os.path.join(args.build, "orvantis"), "--threads", str(args.threads), "run", "m.toml"],
                             cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            return index, nuclide, None, {"error": run.stderr.strip()}
        with open(os.path.join(work, "CALC.RES"), encoding="latin-1") as f:
            report = f.read()
        found = {}
        figures = {"sources": masses.count(",") + 1, "background": background}
        m = re.search(r"MEAN SOLUTION ACTIVITY =\s*" + NUMBER + r"\s*\+-\s*" + NUMBER, report)
        found["classic"] = (float(m.group(1)) - 2 * float(m.group(2)), float(m.group(1)) + 2 * float(m.group(2)))
        m = re.search(r"expanded uncertainty.*interval \[" + NUMBER + ", " + NUMBER + r"\]", run.stdout)
        found["GUM"] = (float(m.group(1)), float(m.group(2)))
        m = re.search(r"combined standard uncertainty\s*" + NUMBER, run.stdout)
        k = re.search(r"coverage factor\s*" + NUMBER, run.stdout)
        a = re.search(r"\n activity\s*" + NUMBER, run.stdout)
        figures.update(activity=float(a.group(1)), gum_u=float(m.group(1)), coverage_factor=float(k.group(1)))
        if args.details:
            y, u = float(a.group(1)), float(m.group(1))
            print(f"case {index:3d} {nuclide:4} {masses.count(',') + 1} sources{' background' if background else ''}: "
                  f"y {y:.4f} u {u:.4f} k {float(k.group(1)):.2f} (y - truth) / u {(y - ACTIVITY) / u:+.2f}",
                  file=sys.stderr)
        m = re.search(r"symmetric interval \[" + NUMBER + ", " + NUMBER + r"\]", run.stdout)
        if m:
            found["Monte Carlo"] = (float(m.group(1)), float(m.group(2)))
            s = re.search(r"standard uncertainty " + NUMBER + " kBq/g", run.stdout)
            figures["monte_carlo_u"] = float(s.group(1))
            if args.details:
                print(f"case {index:3d} Monte Carlo u {float(s.group(1)):.4f} interval [{m.group(1)}, {m.group(2)}]",
                      file=sys.stderr)
        return index, nuclide, found, figures
    except subprocess.CalledProcessError as e:
        return index, nuclide, None, {"error": (e.stderr or b"").decode(errors="replace").strip()}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build", help="the build folder with orvantis and orvantis-sim")
    p.add_argument("--source", default=os.path.dirname(os.path.dirname(here)), help="the source folder")
    p.add_argument("--cases", type=int, default=200, help="simulated measurements (default 200)")
    p.add_argument("--trials", type=int, default=2000, help="Monte Carlo trials of each; 0: GUM only (default 2000)")
    p.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 4), help="cases at once")
    p.add_argument("--threads", type=int, default=4, help="threads of each case")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--first", type=int, default=0, help="the number of the first case (default 0)")
    p.add_argument("--details", action="store_true", help="each case's result on standard error")
    p.add_argument("--record", help="a file of the cases' results, one JSON line each: cases found there "
                   "(same seed and trials) are not run again, new ones are added as they end, so a study "
                   "can be stopped and resumed")
    args = p.parse_args()
    args.build = os.path.abspath(args.build)

    wanted = range(args.first, args.first + args.cases)
    results = {}
    if args.record and os.path.exists(args.record):
        with open(args.record) as f:
            for number, line in enumerate(f, 1):
                try:
                    r = json.loads(line)
                except json.JSONDecodeError:
                    print(f"{args.record}, line {number}: not a case record, ignored", file=sys.stderr)
                    continue
                if r.get("seed") == args.seed and r.get("trials") == args.trials and r.get("case") in wanted:
                    results[r["case"]] = r
    record = open(args.record, "a") if args.record else None
    todo = [i for i in wanted if i not in results]
    tty = sys.stderr.isatty()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(run_case, args, i) for i in todo]
        for done, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            index, nuclide, found, figures = fut.result()
            r = {"case": index, "seed": args.seed, "trials": args.trials, "nuclide": nuclide,
                 "intervals": found, **figures}
            results[index] = r
            if record:
                record.write(json.dumps(r) + "\n")
                record.flush()
            if found is None:
                print(f"case {index} ({nuclide}): {figures['error']}", file=sys.stderr)
            if tty:
                print(f"\r {done}/{len(todo)} measurements", end="", file=sys.stderr, flush=True)
    inside = {}
    failed = 0
    for r in results.values():
        if r["intervals"] is None:
            failed += 1
            continue
        for name, (low, high) in r["intervals"].items():
            n, k = inside.get(name, (0, 0))
            inside[name] = (n + 1, k + (low <= ACTIVITY <= high))
    if tty:
        print(file=sys.stderr)
    print(f"{args.cases} simulated measurements (tritium and carbon-14, 3 to 6 sources, with and without "
          f"background), {args.trials} Monte Carlo trials each; {failed} could not be analysed")
    for name in ("Monte Carlo", "GUM", "classic"):
        if name in inside:
            n, k = inside[name]
            label = "classic +- twice" if name == "classic" else name + " 95 %"
            print(f"  {label:18} interval holds the truth in {k:4d} of {n:4d}: {100 * k / n:5.1f} %")
    # Below 200 cases the binomial scatter of the fraction alone exceeds the
    # 3 % the judgement allows at two standard deviations.
    if "Monte Carlo" in inside:
        n, k = inside["Monte Carlo"]
        if n < 200:
            print(f"  {n} cases are too few to judge the calibration (200 or more)")
        elif abs(100 * k / n - 95) > 3:
            print("the Monte Carlo intervals are not calibrated: expected 95 +- 3 %")
            return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
