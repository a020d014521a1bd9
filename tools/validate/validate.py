#!/usr/bin/env python3
"""Calibration of the whole chain: measurements simulated from a known truth,
each analysed with its uncertainty budget; how often each 95 % interval holds
the true activity.

Every case draws its nuclide (tritium, carbon-14, nickel-63, sulphur-35 and
chlorine-36 in turn), 3 to 8 sources of random masses, with or without
background, counting points at low or at high TDCR, and a seed of its own,
simulates the counting files with orvantis-sim and runs the measurement file
with the budget; the figures come from its results file. Printed: the
fraction of cases whose interval holds the truth for the Monte Carlo and the
GUM 95 % intervals, by nuclide and overall, and the classic "+-" taken twice;
the standard deviation of (y - truth) / u for the GUM u_c and the Monte Carlo
u; and the share of the Monte Carlo variance the fits' own scatter can hold.
From 400 analysed cases on, the run fails when the Monte Carlo or the GUM
fraction lies outside 95 +- 2 % or a nuclide's below 91 %; it fails too when a
case ends by a fault or more than 2 % of them cannot be analysed (the program
refuses a measurement whose slopes send the zero-slope kB where no fit works).
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

NUCLIDES = {
    # name: scintillator entry, true kB [cm/MeV], statistics, ETA0 of the points at high and at low TDCR,
    # counting time [s], the listed kB values (None: the program's)
    # Tritium's low points at TDCR 0.35 down to 0.20 (efficiency 39 to 19 %),
    # as quenched tritium sources are counted; the others' low points reach
    # efficiencies of 31 to 90 %.
    "H-3": (1, 0.0110, "binomial", ("0.18,0.08,4", "0.10,0.05,4"), 300, None),
    "C-14": (3, 0.0085, "polya", ("0.17,0.04,4", "0.05,0.015,4"), 200, None),
    "Ni-63": (1, 0.0100, "binomial", ("0.18,0.06,4", "0.06,0.02,4"), 300, None),
    "S-35": (3, 0.0090, "polya", ("0.17,0.04,4", "0.05,0.015,4"), 200, None),
    "Cl-36": (2, 0.0105, "binomial", ("0.17,0.02,4", "0.04,0.01,4"), 300, (0.006, 0.009, 0.012, 0.015, 0.018)),
}
ORDER = list(NUCLIDES)
ACTIVITY = 25.0  # kBq/g
# The converged fits stop at a relative step of 1e-12: the fits' own scatter
# of y is of that order.
FIT_SCATTER = 1e-12


def case_plan(index, seed):
    rng = random.Random(seed * 1000003 + index)
    nuclide = ORDER[index % len(ORDER)]
    sources = rng.randint(3, 8)
    masses = ",".join(f"{rng.uniform(10, 30):.3f}" for _ in range(sources))
    background = rng.random() < 0.5
    low_tdcr = rng.random() < 0.5
    return nuclide, masses, background, low_tdcr, rng.randrange(1, 2**62)


def run_case(args, index):
    nuclide, masses, background, low_tdcr, sim_seed = case_plan(index, args.seed)
    scintillator, kB, statistics, eta0, time, listed = NUCLIDES[nuclide]
    work = tempfile.mkdtemp(prefix="orvantis-validate-")
    figures = {"sources": masses.count(",") + 1, "background": background, "tdcr": "low" if low_tdcr else "high"}
    try:
        shutil.copy(os.path.join(args.source, "examples", "DONNE.TAB"), work)
        sim = [os.path.join(args.build, "orvantis-sim"), "--table", "DONNE.TAB", "--nuclide", nuclide,
               "--scintillator", str(scintillator), "--kb", str(kB), "--light", "0.05", "--statistics", statistics,
               "--activity", str(ACTIVITY), "--masses", masses, "--eta0", eta0[1 if low_tdcr else 0],
               "--time", str(time), "--repetitions", "2", "--seed", str(sim_seed), "--sources", "src.dat"]
        if background:
            sim += ["--background", "3.1,2.9,3.0,1.1", "--background-time", "600", "--background-repetitions", "2",
                    "--background-file", "bkg.dat"]
        subprocess.run(sim, cwd=work, check=True, capture_output=True)
        lines = [
            'job = "activity"', 'table = "DONNE.TAB"', f'nuclide = "{nuclide}"', f"scintillator = {scintillator}",
            f'statistics = "{statistics}"', "L = 0.05",
        ]
        if listed:
            lines.append("kB = [" + ", ".join(str(k) for k in listed) + "]")
        lines += ["", "[counting]"]
        if background:
            lines.append('background = "bkg.dat"')
        lines += ['sources = "src.dat"', "", "[closing]", "final_table = false", "", "[uncertainty]",
                  "coverage = 0.95", f"seed = {index + 1}"]
        if args.trials > 0:
            lines.append(f"monte_carlo_trials = {args.trials}")
        with open(os.path.join(work, "m.toml"), "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([os.path.join(args.build, "orvantis"), "--threads", str(args.threads), "run", "m.toml",
                              "--results", "r.json"], cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            # A measurement the program refuses with its reason states no
            # interval; one that ends by a signal is a fault of the program.
            kind = "crashed" if run.returncode < 0 or run.returncode >= 128 else "refused"
            return index, nuclide, None, {**figures, "error": run.stderr.strip(), "outcome": kind}
        with open(os.path.join(work, "r.json")) as f:
            results = json.load(f)
        found = {}
        classic = results["runs"][-1]["solution"]
        found["classic"] = (classic["activity"] - 2 * classic["uncertainty"],
                            classic["activity"] + 2 * classic["uncertainty"])
        u = results["uncertainty"]
        found["GUM"] = tuple(u["coverage_interval"])
        figures.update(activity=u["activity"], classic_activity=u["classic_activity"],
                       gum_u=u["combined_standard_uncertainty"], coverage_factor=u["coverage_factor"])
        mc = u["monte_carlo"]
        if mc:
            found["Monte Carlo"] = tuple(mc["coverage_interval"])
            figures.update(monte_carlo_u=mc["standard_uncertainty"], monte_carlo_mean=mc["mean"],
                           failed_trials=mc["failed_trials"])
        if args.details:
            y, gu = figures["activity"], figures["gum_u"]
            print(f"case {index:3d} {nuclide:5} {figures['sources']} sources, {figures['tdcr']} TDCR"
                  f"{', background' if background else ''}: y {y:.4f} u_c {gu:.4f} (y - truth) / u_c "
                  f"{(y - ACTIVITY) / gu:+.2f}" + (f", Monte Carlo u {mc['standard_uncertainty']:.4f}" if mc else ""),
                  file=sys.stderr)
        return index, nuclide, found, figures
    except subprocess.CalledProcessError as e:
        return index, nuclide, None, {**figures, "error": (e.stderr or b"").decode(errors="replace").strip(),
                                      "outcome": "simulation failed"}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def standard_deviation(values):
    if len(values) < 2:
        return float("nan")
    m = sum(values) / len(values)
    return math.sqrt(sum((v - m) ** 2 for v in values) / (len(values) - 1))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build", help="the build folder with orvantis and orvantis-sim")
    p.add_argument("--source", default=os.path.dirname(os.path.dirname(here)), help="the source folder")
    p.add_argument("--cases", type=int, default=410, help="simulated measurements (default 410, so that "
                   "400 or more are analysed when the program refuses a few)")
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
                reason = [line for line in figures["error"].splitlines() if line.strip()]
                print(f"case {index} ({nuclide}, {figures.get('outcome', 'refused')}): "
                      f"{reason[-1] if reason else ''}", file=sys.stderr)
            if tty:
                print(f"\r {done}/{len(todo)} measurements", end="", file=sys.stderr, flush=True)
    inside = {}  # (interval, nuclide or None) -> (cases, holding the truth)
    failed = 0
    crashed = 0
    z = {"GUM": [], "Monte Carlo": []}
    fit_share = 0.0
    for r in results.values():
        if r["intervals"] is None:
            failed += 1
            crashed += r.get("outcome", "refused") != "refused"
            continue
        for name, (low, high) in r["intervals"].items():
            for key in ((name, None), (name, r["nuclide"]), (name, r["nuclide"], r["tdcr"])):
                n, k = inside.get(key, (0, 0))
                inside[key] = (n + 1, k + (low <= ACTIVITY <= high))
        y = r.get("activity")
        if y is None:
            continue
        z["GUM"].append((y - ACTIVITY) / r["gum_u"])
        if r.get("monte_carlo_u"):
            z["Monte Carlo"].append((y - ACTIVITY) / r["monte_carlo_u"])
            fit_share = max(fit_share, (FIT_SCATTER * y / r["monte_carlo_u"]) ** 2)
    if tty:
        print(file=sys.stderr)
    print(f"{args.cases} simulated measurements (H-3, C-14, Ni-63, S-35, Cl-36; 3 to 8 sources, with and "
          f"without background, low and high TDCR), {args.trials} Monte Carlo trials each; {failed} could not be "
          f"analysed" + (f", {crashed} of them by a fault (a signal, or the simulation failed)" if crashed else
                         " (refused by the program with its reason)" if failed else ""))
    for name in ("Monte Carlo", "GUM", "classic"):
        if (name, None) not in inside:
            continue
        n, k = inside[(name, None)]
        label = "classic +- twice" if name == "classic" else name + " 95 %"
        print(f"  {label:18} interval holds the truth in {k:4d} of {n:4d}: {100 * k / n:5.1f} %")
        for nuclide in ORDER:
            if (name, nuclide) in inside:
                n, k = inside[(name, nuclide)]
                split = ", ".join(f"{t} TDCR {inside[(name, nuclide, t)][1]} of {inside[(name, nuclide, t)][0]}"
                                  for t in ("high", "low") if (name, nuclide, t) in inside)
                print(f"    {nuclide:6} {k:4d} of {n:4d}: {100 * k / n:5.1f} % ({split})")
    for name, values in z.items():
        if values:
            print(f"  standard deviation of (y - truth) / u, {name} u: {standard_deviation(values):.3f} "
                  f"({len(values)} cases)")
    if z["Monte Carlo"]:
        print(f"  share of the Monte Carlo variance the fits' own scatter can hold: at most {fit_share:.1e}")
    # Below 400 cases the binomial scatter of the fraction alone exceeds the
    # 2 % the judgement allows at about two standard deviations.
    # A refused measurement states no interval and does not count; a few are
    # expected where the slopes hardly change with kB. A fault does.
    verdict = 1 if crashed or failed > 0.02 * len(results) else 0
    if failed > 0.02 * len(results):
        print(f"more than 2 % of the measurements could not be analysed")
    for name in ("Monte Carlo", "GUM"):
        if (name, None) not in inside:
            continue
        n, k = inside[(name, None)]
        if n < 400:
            print(f"  {n} cases are too few to judge the {name} calibration (400 or more)")
            continue
        if abs(100 * k / n - 95) > 2:
            print(f"the {name} intervals are not calibrated: expected 95 +- 2 %")
            verdict = 1
        for nuclide in ORDER:
            nn, kk = inside.get((name, nuclide), (0, 0))
            if nn and 100 * kk / nn < 91:
                print(f"the {name} intervals of {nuclide} hold the truth in fewer than 91 % of its cases")
                verdict = 1
    return verdict


if __name__ == "__main__":
    sys.exit(main())
