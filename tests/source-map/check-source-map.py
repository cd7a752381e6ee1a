#!/usr/bin/env python3
"""Compares the README's source map (folder, what it holds, floor) with the floors of the
libraries the build declares, one "folder target floor" line each.

    check-source-map.py README.md library-floors.txt
"""
import collections
import re
import sys

# Folders of test helpers and whole-program tests, which the map names in a sentence.
UNMAPPED = {'testing', 'tests', 'bench', 'fuzz'}
ROW = re.compile(r'^\| `([^`/]+)/` \| .* \| (\d+)(?:–(\d+))? \|$')


def mapped_floors(readme):
    floors = {}
    for line in readme.splitlines():
        m = ROW.match(line)
        if m:
            low = int(m.group(2))
            floors[m.group(1)] = (low, int(m.group(3)) if m.group(3) else low)
    return floors


def built_floors(listing):
    floors = collections.defaultdict(list)
    for line in listing.splitlines():
        folder, target, floor = line.split()
        floors[folder.split('/')[0]].append((int(floor), target))
    return {top: (min(f for f, _ in libs), max(f for f, _ in libs), sorted(libs)) for top, libs in floors.items()}


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        mapped = mapped_floors(f.read())
    with open(sys.argv[2], encoding='utf-8') as f:
        built = built_floors(f.read())
    problems = []
    for top, (low, high, libs) in sorted(built.items()):
        if top in UNMAPPED:
            continue
        shown = f'{low}' if low == high else f'{low}–{high}'
        detail = ', '.join(f'{t} {f}' for f, t in libs)
        if top not in mapped:
            problems.append(f'{top}/ is not in the source map (floor {shown}: {detail})')
        elif mapped[top] != (low, high):
            said = mapped[top]
            said_text = f'{said[0]}' if said[0] == said[1] else f'{said[0]}–{said[1]}'
            problems.append(f'{top}/ is on floor {shown} ({detail}), the map says {said_text}')
    for top in sorted(set(mapped) - set(built)):
        problems.append(f'{top}/ is in the source map but builds no library')
    for problem in problems:
        print(problem)
    if not mapped:
        print('no source map found')
        return 1
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
