#!/usr/bin/env python3
"""Coverage of the certified result: simulated measurements with a known
truth, each analysed with its budget; how often the result's interval holds
the truth.

Two studies. "decay": phosphorus-32 counted one to twenty days after its
reference date, in real time through an extending dead time of 20 to 80 us,
with random masses and start times (the kB held in the listed range, as
the zero-slope kB is not determined at these energies); the result (GUM, at the reference time)
must hold the true activity at the reference time in 95 +- 3 % of the cases.
"model": plutonium-241 and nickel-63 simulated with Poisson photoelectron
statistics and analysed with binomial ones and the model alternatives
(Poisson, the quenched energy at the bins' centres); the result must hold the
truth in at least 93 % of the cases. Each case's counting files come from
orvantis-sim, which counts as a counter would.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

ACTIVITY = 40.0  # kBq/g at the reference time
DAY = 86400


def iso(seconds):
    import datetime
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def decay_case(args, index, work, rng):
    reference = 1772366400 + rng.randrange(0, 300) * DAY  # from 2026-03-01T12:00:00Z
    sources = rng.randint(3, 5)
    masses = ",".join(f"{rng.uniform(10, 30):.3f}" for _ in range(sources))
    first = reference + rng.uniform(1, 20) * DAY
    started = [first + i * rng.uniform(1.5, 3) * 3600 for i in range(sources)]
    tau = rng.uniform(20, 80)
    sim = ["--nuclide", "P-32", "--scintillator", "2", "--kb", "0.0105", "--statistics", "binomial",
           "--masses", masses, "--eta0", "0.10,0.012,5", "--time", "100", "--repetitions", "3",
           "--half-life", "14.268d", "--reference", iso(reference), "--started", ",".join(iso(t) for t in started),
           "--gap", "2", "--dead-time", f"{tau:.3f}"]
    toml = ['nuclide = "P-32"', "scintillator = 2", 'statistics = "binomial"', "", "[counting]",
            'sources = "src.dat"', "started = [" + ", ".join(f'"{iso(t)}"' for t in started) + "]", "gap_s = 2",
            'time = "real"', f"dead_time_us = {tau:.3f}", "dead_time_uncertainty_us = 0.0",
            "", "[decay]", "half_life = 14.268", 'half_life_unit = "d"', "half_life_uncertainty = 0.0",
            f'reference = "{iso(reference)}"',
            # At these energies the zero-slope kB is not determined (the
            # efficiency hardly depends on it): held in a sensible range.
            "", "[model]", "kB_range = [0.006, 0.018]"]
    return sim, toml


# The alternatives a laboratory would weigh for each (docs/model.md): the
# photoelectron statistics and where the quenched energy is taken for both;
# for Pu-241, a first forbidden non-unique transition, its measured shape
# factor too. "--alternatives statistics" leaves the shape factor out.
MODEL_ALTERNATIVES = {
    "Pu-241": ['"poisson"', '"centre"', '"shape_factor = [1, -1.9582, 0.96078, 0]"'],
    "Ni-63": ['"poisson"', '"centre"'],
}


def model_case(args, index, work, rng):
    nuclide, kB, eta0 = [("Pu-241", 0.0100, "0.60,0.20,5"), ("Ni-63", 0.0100, "0.18,0.06,5")][index % 2]
    alternatives = MODEL_ALTERNATIVES[nuclide]
    if args.alternatives == "statistics":
        alternatives = alternatives[:2]
    sources = rng.randint(3, 5)
    masses = ",".join(f"{rng.uniform(10, 30):.3f}" for _ in range(sources))
    sim = ["--nuclide", nuclide, "--scintillator", "1", "--kb", str(kB), "--statistics", "poisson",
           "--masses", masses, "--eta0", eta0, "--time", "300", "--repetitions", "2"]
    toml = [f'nuclide = "{nuclide}"', "scintillator = 1", 'statistics = "binomial"', "", "[counting]",
            'sources = "src.dat"']
    return sim, toml, ["model_alternatives = [" + ", ".join(alternatives) + "]"]


def run_case(args, index):
    rng = random.Random(args.seed * 1000003 + index)
    work = tempfile.mkdtemp(prefix="orvantis-certify-")
    try:
        shutil.copy(os.path.join(args.source, "examples", "DONNE.TAB"), work)
        extra = []
        if args.study == "decay":
            sim, toml = decay_case(args, index, work, rng)
        else:
            sim, toml, extra = model_case(args, index, work, rng)
        sim = [os.path.join(args.build, "orvantis-sim"), "--table", "DONNE.TAB", "--light", "0.05",
               "--activity", str(ACTIVITY), "--seed", str(rng.randrange(1, 2**62)), "--sources", "src.dat"] + sim
        subprocess.run(sim, cwd=work, check=True, capture_output=True)
        lines = ['job = "activity"', 'table = "DONNE.TAB"', "L = 0.05"] + toml + [
            "", "[closing]", "final_table = false", "", "[uncertainty]", "coverage = 0.95", f"seed = {index + 1}"] + extra
        with open(os.path.join(work, "m.toml"), "w") as f:
            f.write("\n".join(lines) + "\n")
        run = subprocess.run([os.path.join(args.build, "orvantis"), "--threads", str(args.threads), "run", "m.toml",
                              "--results", "r.json"], cwd=work, capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(os.path.join(work, "r.json")):
            return index, None, run.stderr.strip()[-300:]
        with open(os.path.join(work, "r.json")) as f:
            whole = json.load(f)
        result = whole["result"]
        if not result:
            return index, None, "no result"
        low, high = result["interval"]
        if args.details:
            model = whole.get("model_uncertainty") or {}
            shifts = ", ".join(f"{a['alternative']} {100 * a['shift'] / result['value']:+.2f} %"
                               for a in model.get("alternatives", []) if a.get("shift") is not None)
            print(f"case {index:3d} {toml[0]}: y {result['value']:.4f} u {result['standard_uncertainty']:.4f} "
                  f"(y - truth) / u {(result['value'] - ACTIVITY) / result['standard_uncertainty']:+.2f} "
                  f"{'held' if low <= ACTIVITY <= high else 'MISSED'}" + (f"; {shifts}" if shifts else ""),
                  file=sys.stderr)
        return index, (low <= ACTIVITY <= high, (result["value"] - ACTIVITY) / result["standard_uncertainty"]), ""
    except subprocess.CalledProcessError as e:
        return index, None, (e.stderr or b"").decode(errors="replace").strip()[-300:]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default="build")
    p.add_argument("--source", default=os.path.dirname(os.path.dirname(here)))
    p.add_argument("--study", choices=["decay", "model"], required=True)
    p.add_argument("--cases", type=int, default=100)
    p.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    p.add_argument("--threads", type=int, default=1)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--details", action="store_true", help="each case's result on standard error")
    p.add_argument("--alternatives", choices=["recommended", "statistics"], default="recommended",
                   help="model study: the alternatives docs/model.md recommends for each nuclide, or only "
                   "the statistics and the centre (default recommended)")
    args = p.parse_args()
    args.build = os.path.abspath(args.build)
    held, z, failed = 0, [], 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for fut in concurrent.futures.as_completed([pool.submit(run_case, args, i) for i in range(args.cases)]):
            index, outcome, error = fut.result()
            if outcome is None:
                failed += 1
                print(f"case {index}: {error}", file=sys.stderr)
                continue
            held += outcome[0]
            z.append(outcome[1])
    n = len(z)
    if n == 0:
        print("no case gave a result", file=sys.stderr)
        return 1
    fraction = 100 * held / n
    mean = sum(z) / n
    sd = (sum((v - mean) ** 2 for v in z) / max(1, n - 1)) ** 0.5
    print(f"{args.study}: {held} of {n} intervals hold the truth ({fraction:.1f} %), {failed} cases failed; "
          f"(y - truth) / u: mean {mean:+.2f}, standard deviation {sd:.2f}")
    ok = (abs(fraction - 95) <= 3) if args.study == "decay" else fraction >= 93
    if n < 100:
        print("fewer than 100 cases: not judged")
        return 0
    return 0 if ok and failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
