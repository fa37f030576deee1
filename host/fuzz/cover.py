#!/usr/bin/env python3
"""Chooses a few inputs that together reach as many coverage edges as a libFuzzer merge saw.

libFuzzer's -merge=1 keeps every input that adds a feature (hit counts included), smallest
first: hundreds of files for a JSON reader, most of them for one error branch each. The tree
keeps a corpus that a replay runs in seconds, so this reads the merge's control file and picks
greedily, at most --max inputs: always the one reaching the most edges not reached yet, the
smaller one on a tie. It prints how many edges the kept inputs reach.
    cover.py [--max N] CONTROL_FILE DESTINATION
Paths in the control file are taken as the merge named them (run this where the merge ran).
"""
import argparse
import hashlib
import os
import shutil


def read_control(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as control:
        lines = control.read().split("\n")
    count = int(lines[0])
    files = lines[2:2 + count]
    edges = {}
    for line in lines[2 + count:]:
        if line.startswith("COV "):
            parts = line.split()
            edges[int(parts[1])] = set(map(int, parts[2:]))
    return files, edges


def choose(files, edges, limit):
    left = set().union(*edges.values()) if edges else set()
    chosen = []
    while left and len(chosen) < limit:
        best = max(edges, key=lambda i: (len(edges[i] & left), -os.path.getsize(files[i])))
        gained = edges[best] & left
        if not gained:
            break
        chosen.append(files[best])
        left -= gained
    return chosen, len(left)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--max", type=int, default=60)
    parser.add_argument("control")
    parser.add_argument("destination")
    args = parser.parse_args()
    files, edges = read_control(args.control)
    total = len(set().union(*edges.values())) if edges else 0
    chosen, missed = choose(files, edges, args.max)
    os.makedirs(args.destination, exist_ok=True)
    for path in chosen:
        with open(path, "rb") as source:
            name = hashlib.sha1(source.read()).hexdigest()
        shutil.copyfile(path, os.path.join(args.destination, name))
    print(f"{len(chosen)} inputs reach {total - missed} of {total} edges")


if __name__ == "__main__":
    main()
