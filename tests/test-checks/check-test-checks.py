#!/usr/bin/env python3
"""Finds checks in GoogleTest sources that cannot fail their test.

Qt's checks (QVERIFY, QCOMPARE, QTRY_*) only return from the function they are in when
they fail: outside a Qt test run nothing records the failure, and the test passes. And
an ASSERT_* in a void helper ends only the helper: the test goes on unless the call is
wrapped in ASSERT_NO_FATAL_FAILURE (or EXPECT_NO_FATAL_FAILURE) or HasFatalFailure() is
asked after it. A caller that returns a value (or a constructor) cannot use the guard and
is left to its own callers.

This reads each test source (and the headers of its own folder it includes), lists the
void helpers that assert (directly or through another such helper, as functions, member
functions or lambdas) and reports every call statement of one that is not wrapped. It
reads the text, not the syntax: a call is a statement beginning with the helper's name,
or with an object's member access and the name.

    check-test-checks.py ROOT [--expect FILE]

With --expect, the report must be FILE's text exactly (the check's own test).
"""
import os
import re
import sys

QT_CHECK = re.compile(r'\bQ(?:TRY_\w+|VERIFY\w*|COMPARE\w*|FAIL|SKIP|EXPECT_FAIL|FETCH|THROWS_EXCEPTION)\s*\(')
VOID_FUNCTION = re.compile(
    r'(?:^|\n)([ \t]*)(?:(?:static|inline|virtual)\s+)*void\s+(?:[A-Za-z_]\w*::)?([A-Za-z_]\w*)\s*\((?:[^;{}]|\{\})*?\)\s*'
    r'(?:const\s*)?(?:override\s*)?\{')
LAMBDA = re.compile(r'(?:^|\n)([ \t]*)(?:const\s+)?auto\s+([A-Za-z_]\w*)\s*=\s*\[[^\]]*\]\s*(?:\([^)]*\))?\s*'
                    r'(?:mutable\s*)?\{')
ASSERTS = re.compile(r'\bASSERT_(?!NO_FATAL_FAILURE)|\bFAIL\(\)')
CALL = re.compile(r'(^|\n)([ \t]*)((?:[A-Za-z_]\w*(?:\(\))?(?:\.|->))*)([A-Za-z_]\w*)\s*\(')
GUARDED = re.compile(r'\b(?:ASSERT|EXPECT)_NO_FATAL_FAILURE\s*\(\s*$')
# What opens a function's or a lambda's body, rather than a statement's block.
BODY_OPENER = re.compile(r'\)\s*(?:const\s*|override\s*|mutable\s*|noexcept\s*|->\s*[\w:<>*&\s]+)*$')
CONTROL = re.compile(r'\b(?:if|for|while|switch|catch)\s*$')
TEST_MACROS = {'TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'TYPED_TEST_P'}
# Functions GoogleTest itself calls; a fatal failure in them ends the test.
FRAMEWORK = {'SetUp', 'TearDown', 'TestBody', 'SetUpTestSuite', 'TearDownTestSuite'}


def skip_literal(text, i):
    """The index after the string, character or comment starting at i; i when none does."""
    if text.startswith('R"', i):
        delimiter = text[i + 2:text.index('(', i)]
        return text.index(')' + delimiter + '"', i) + len(delimiter) + 2
    if text.startswith('//', i):
        end = text.find('\n', i)
        return len(text) if end < 0 else end
    if text.startswith('/*', i):
        return text.index('*/', i) + 2
    if text[i] in '"\'' and not (text[i] == '\'' and i > 0 and text[i - 1].isalnum()):
        j = i + 1
        while j < len(text) and text[j] != text[i]:
            j += 2 if text[j] == '\\' else 1
        return j + 1
    return i


def closing(text, i, open_char, close_char):
    """The index of the bracket closing the one at i."""
    depth = 0
    while i < len(text):
        after = skip_literal(text, i)
        if after != i:
            i = after
            continue
        if text[i] == open_char:
            depth += 1
        elif text[i] == close_char:
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return len(text)


def helpers(text):
    """(name, member, body) of every void function and lambda in text."""
    found = []
    for pattern in (VOID_FUNCTION, LAMBDA):
        for match in pattern.finditer(text):
            name = match.group(2)
            if name in FRAMEWORK:
                continue
            start = match.end() - 1
            body = text[start:closing(text, start, '{', '}') + 1]
            member = pattern is VOID_FUNCTION and (match.group(1) != '' or '::' in match.group(0))
            found.append((name, member, body))
    return found


def asserting(candidates):
    """The names of the helpers that assert, themselves or through another, and whether
    any of that name is a member function."""
    names = {}
    changed = True
    while changed:
        changed = False
        for name, member, body in candidates:
            if name in names and (names[name] or not member):
                continue
            calls = any(re.search(r'\b' + re.escape(other) + r'\s*\(', body) for other in names if other != name)
            if ASSERTS.search(body) or calls:
                names[name] = names.get(name, False) or member
                changed = True
    return names


def blocks(text):
    """(open, close) of every brace pair in text."""
    pairs, stack, i = [], [], 0
    while i < len(text):
        after = skip_literal(text, i)
        if after != i:
            i = after
            continue
        if text[i] == '{':
            stack.append(i)
        elif text[i] == '}' and stack:
            pairs.append((stack.pop(), i))
        i += 1
    return pairs


def caller(text, pairs, position):
    """(end, returns a value) of the innermost function or lambda around position; None
    when there is none."""
    for start, end in sorted((p for p in pairs if p[0] < position < p[1]), reverse=True):
        before = text[max(0, start - 300):start]
        opener = BODY_OPENER.search(before)
        if not opener:
            continue
        close = before.rstrip().rfind(')')
        depth, j = 0, close
        while j >= 0:
            depth += {')': 1, '(': -1}.get(before[j], 0)
            if depth == 0:
                break
            j -= 1
        if j <= 0 or CONTROL.search(before[:j]):
            continue
        ahead = before[:j].rstrip()
        if ahead.endswith(']'):
            arrow = re.search(r'->\s*([\w:<>*&\s]+)$', opener.group(0))
            return end, bool(arrow) and arrow.group(1).strip() != 'void'
        name = re.search(r'([A-Za-z_]\w*)$', ahead)
        if name and name.group(1) in TEST_MACROS:
            return end, False
        return end, not re.search(r'\bvoid\s+(?:[A-Za-z_]\w*::)?[A-Za-z_]\w*$', ahead)
    return None


def unguarded_calls(text, names):
    """(line, call) of each call statement of a helper in names that is not wrapped."""
    out = []
    pairs = None
    for match in CALL.finditer(text):
        name, prefix = match.group(4), match.group(3)
        if name not in names or (prefix and not names[name]):
            continue
        start = match.start(3)
        line_start = text.rfind('\n', 0, start) + 1
        before = text[line_start:start]
        if before.strip() or re.match(r'\s*(?:void|auto|return)\b', text[line_start:]):
            continue
        end = closing(text, match.end() - 1, '(', ')')
        if not re.match(r'\s*;', text[end + 1:]):
            continue
        head = text[:start].rstrip()
        if GUARDED.search(head):
            continue
        pairs = blocks(text) if pairs is None else pairs
        around = caller(text, pairs, start)
        # A caller that returns a value cannot use the guard; it may ask after the call.
        if around is not None and (around[1] or 'HasFatalFailure()' in text[end:around[0]]):
            continue
        out.append((text.count('\n', 0, start) + 1, text[start:end + 1].split('\n')[0]))
    return out


def sources(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith(('build', '.')) and s != 'fixtures']
        parts = os.path.relpath(folder, root).split(os.sep)
        if 'tests' not in parts and parts[0] != 'testing':
            continue
        for name in files:
            if name.endswith(('.cpp', '.hpp')):
                yield os.path.join(folder, name)


def main(root, expect=None):
    texts = {}
    for path in sources(root):
        with open(path, encoding='utf-8', errors='replace') as f:
            texts[path] = f.read()
    problems = []
    for path, text in sorted(texts.items()):
        if 'gtest/gtest.h' not in text and not path.endswith('.hpp'):
            continue
        for match in QT_CHECK.finditer(text):
            line = text.count('\n', 0, match.start()) + 1
            problems.append(f'{os.path.relpath(path, root)}:{line}: a Qt check cannot fail a GoogleTest test; '
                            f'use ASSERT_TRUE(QTest::qWaitFor(...)) or a GoogleTest assertion')
        candidates = helpers(text)
        for include in re.findall(r'#include\s+"([^"]+)"', text):
            beside = os.path.join(os.path.dirname(path), os.path.basename(include))
            if beside != path and beside in texts:
                candidates += helpers(texts[beside])
        names = asserting(candidates)
        for line, call in unguarded_calls(text, names):
            problems.append(f'{os.path.relpath(path, root)}:{line}: {call.strip()} asserts in a void helper; '
                            f'wrap the call in ASSERT_NO_FATAL_FAILURE(...)')
    report = ''.join(problem + '\n' for problem in problems)
    if expect is not None:
        with open(expect, encoding='utf-8') as f:
            wanted = f.read()
        if report != wanted:
            print('expected:\n' + wanted + 'found:\n' + report, end='')
            return 1
        return 0
    print(report, end='')
    return 1 if problems else 0


if __name__ == '__main__':
    args = sys.argv[1:]
    expect = None
    if len(args) == 3 and args[1] == '--expect':
        expect = args[2]
    elif len(args) != 1:
        sys.exit(__doc__)
    sys.exit(main(args[0], expect))
