#!/usr/bin/env python3
"""Compiles, without the shared precompiled headers, every translation unit that may
lean on them: the checked build force-includes the standard library, nlohmann/json and
{fmt} into every file, so a file that forgets one of those includes builds there and
nowhere else (GCC, the optimised builds). A full build without them takes many times
this test's budget, so the include graph, read as text, picks the files at risk: those
whose own includes do not reach a header that the code they include names.

    check-includes.py BUILD_DIR [--jobs N] [--list]
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)

# The shared headers and what names them in code. A header counts as reached when the
# file itself (or one with the same name in libstdc++'s bits/) is among the includes.
PCH = {
    'algorithm': r'std::(sort|stable_sort|find|find_if|any_of|all_of|none_of|count_if|min_element|max_element|'
                 r'lower_bound|upper_bound|unique|reverse|remove_if|transform|fill|copy_if|clamp|ranges::)\b',
    'chrono': r'std::chrono\b|\bchrono::',
    'filesystem': r'std::filesystem\b|\bfs::',
    'functional': r'std::(function|invoke|hash|bind|ref|cref)\b',
    'map': r'std::(multi)?map\b',
    'memory': r'std::(unique_ptr|shared_ptr|weak_ptr|make_unique|make_shared)\b',
    'optional': r'std::(optional|nullopt)\b',
    'set': r'std::(multi)?set\b',
    'string': r'std::(string|to_string|stoi|stol|stoll|stoul|stoull|stod)\b',
    'string_view': r'std::string_view\b',
    'variant': r'std::(variant|visit|get_if|holds_alternative|monostate)\b',
    'vector': r'std::vector\b',
    'nlohmann/json.hpp': r'\bnlohmann::',
    'fmt/format.h': r'\bfmt::',
}
PCH_RE = {h: re.compile(r) for h, r in PCH.items()}


def flags_without_pch(command):
    """The compile's arguments for a syntax-only run without the precompiled header."""
    args = shlex.split(command)
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == '-Xclang' and i + 1 < len(args) and args[i + 1] in ('-include-pch', '-include', '-fno-pch-timestamp'):
            i += 4 if args[i + 1] != '-fno-pch-timestamp' else 2
            continue
        if a in ('-o', '-MF', '-MT', '-MQ'):
            i += 2
            continue
        if a in ('-c', '-MD', '-MMD') or a.startswith(('-fsanitize', '-fno-sanitize', '-g', '-O')):
            i += 1
            continue
        if a == '-include' and i + 1 < len(args) and 'cmake_pch' in args[i + 1]:
            i += 2
            continue
        out.append(a)
        i += 1
    return out


def system_dirs(compiler):
    """The compiler's own search list for <...> includes."""
    r = subprocess.run([compiler, '-xc++', '-std=c++20', '-E', '-v', '-'], input='', capture_output=True, text=True)
    dirs, inside = [], False
    for line in r.stderr.splitlines():
        if line.startswith('#include <...> search starts here'):
            inside = True
        elif line.startswith('End of search list'):
            break
        elif inside:
            dirs.append(os.path.realpath(line.strip()))
    return dirs


class Graph:
    def __init__(self, roots):
        self.root = roots
        self.text = {}
        self.direct = {}

    def read(self, path):
        if path not in self.text:
            try:
                with open(path, encoding='utf-8', errors='replace') as f:
                    self.text[path] = f.read()
            except OSError:
                self.text[path] = ''
        return self.text[path]

    def includes(self, path, dirs):
        # Outside the tree only the outside folders matter: far fewer lists to resolve against.
        if not path.startswith(self.root):
            dirs = tuple(d for d in dirs if not d.startswith(self.root))
        key = (path, dirs)
        if key not in self.direct:
            found = []
            for kind, name in INCLUDE.findall(self.read(path)):
                where = ([os.path.dirname(path)] if kind == '"' else []) + list(dirs)
                for d in where:
                    candidate = os.path.join(d, name)
                    if os.path.isfile(candidate):
                        found.append(os.path.realpath(candidate))
                        break
            self.direct[key] = found
        return self.direct[key]

    def closure(self, path, dirs):
        seen, stack = set(), [path]
        while stack:
            p = stack.pop()
            if p in seen:
                continue
            seen.add(p)
            stack.extend(self.includes(p, dirs))
        return seen


BY_VALUE = re.compile(r'^[ \t]*(?:static[ \t]+|inline[ \t]+)*nlohmann::json[ \t]+(\w+)[ \t]*\(', re.M)
JSON_NAMED = re.compile(r'\bnlohmann::|(?<![.\w"-])json(::\w|[ \t]+\w+[ \t]*[=;({])')


def reached_names(files):
    names = {os.path.basename(f) for f in files}
    for f in files:
        for h in ('nlohmann/json.hpp', 'fmt/format.h'):
            if f.endswith('/' + h):
                names.add(h)
    return names


def at_risk(entry, graph, roots, sysdirs):
    """The shared headers the file's code may use without including them."""
    args = flags_without_pch(entry['command'])
    dirs = []
    for i, a in enumerate(args):
        for flag in ('-I', '-isystem'):
            if a == flag and i + 1 < len(args):
                dirs.append(args[i + 1])
            elif a.startswith(flag) and len(a) > len(flag):
                dirs.append(a[len(flag):])
    dirs = tuple(os.path.realpath(os.path.join(entry['directory'], d)) for d in dirs) + tuple(sysdirs)
    source = os.path.realpath(os.path.join(entry['directory'], entry['file']))
    files = graph.closure(source, dirs)
    reached = reached_names(files)
    ours = [f for f in files if f.startswith(roots)]
    named = set()
    for h, pattern in PCH_RE.items():
        if h in reached or h == 'nlohmann/json.hpp':
            continue
        # A header that names it without reaching it is at risk in every file that includes it.
        for f in ours:
            if pattern.search(graph.read(f)) and (f == source or h not in reached_names(graph.closure(f, dirs))):
                named.add(h)
                break
    if 'nlohmann/json.hpp' not in reached:
        # Headers declare JSON values with json_fwd.hpp; a file that makes or takes one
        # needs the whole header: it names the type or calls a function returning one.
        text = graph.read(source)
        makers = {m for f in ours for m in BY_VALUE.findall(graph.read(f))}
        if JSON_NAMED.search(text) or any(re.search(r'\b' + m + r'\s*\(', text) for m in makers):
            named.add('nlohmann/json.hpp')
    return sorted(named), args


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    parser.add_argument('--list', action='store_true', help='only name the files at risk')
    opts = parser.parse_args()
    with open(os.path.join(opts.build, 'compile_commands.json')) as f:
        entries = json.load(f)
    build_root = os.path.realpath(opts.build)
    source_root = None
    with open(os.path.join(opts.build, 'CMakeCache.txt')) as f:
        for line in f:
            if line.startswith('CMAKE_HOME_DIRECTORY:'):
                source_root = os.path.realpath(line.split('=', 1)[1].strip())
    graph = Graph((source_root + os.sep, build_root + os.sep))
    sysdirs = None
    work = []
    for e in entries:
        path = os.path.realpath(os.path.join(e['directory'], e['file']))
        # Generated sources (moc, rcc) include what their generator chose.
        if path.startswith(build_root + os.sep) or not path.startswith(source_root + os.sep):
            continue
        if sysdirs is None:
            sysdirs = system_dirs(shlex.split(e['command'])[0])
        named, args = at_risk(e, graph, (source_root + os.sep, build_root + os.sep), sysdirs)
        if named:
            work.append((e, named, args))
    if opts.list:
        for e, named, _ in work:
            print(os.path.relpath(e['file'], source_root), ' '.join(named))
        print(f'{len(work)} of {len(entries)} files at risk', file=sys.stderr)
        return 0

    def compile_one(item):
        e, named, args = item
        r = subprocess.run(args + ['-fsyntax-only'], cwd=e['directory'], capture_output=True, text=True)
        return e, named, r

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        for e, named, r in pool.map(compile_one, work):
            if r.returncode != 0:
                failed += 1
                print(f"{os.path.relpath(e['file'], source_root)} does not build without the precompiled headers "
                      f"(it may want {', '.join('<' + h + '>' for h in named)}):\n{r.stderr}")
    print(f'{len(work)} files at risk compiled without the precompiled headers, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
