#!/usr/bin/env python3
"""Tests of the file-local name check (tools/unitynames/unitynames.py)."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'unitynames',
                    'unitynames.py')
sys.path.insert(0, os.path.dirname(TOOL))
import unitynames  # noqa: E402


class FileLocalNames(unittest.TestCase):
    def test_declarations_of_each_kind(self):
        cases = [
            ('function in an anonymous namespace', 'namespace {\nbool IsYes(const char* t) { return t; }\n}', {'IsYes'}),
            ('constant', 'namespace {\nconstexpr int kLimit = 3;\n}', {'kLimit'}),
            ('templated return type', 'namespace {\nstd::unique_ptr<X, Y> Decode(int a) { return {}; }\n}', {'Decode'}),
            ('struct and enum', 'namespace {\nstruct X509Free { void operator()(int) const {} };\n'
             'enum class Mode : int { kA };\n}', {'X509Free', 'Mode'}),
            ('array and brace-initialised variable', 'namespace {\nconst char* kNames[] = {"a"};\nFoo kFoo{1};\n}',
             {'kNames', 'kFoo'}),
            ('static at global scope', 'static int Counter() { return 1; }\nint Shared() { return 2; }', {'Counter'}),
            ('function template', 'namespace {\ntemplate <typename T>\nT Twice(T v) { return v + v; }\n}', {'Twice'}),
            ('nested anonymous namespace in a named one', 'namespace kx {\nnamespace {\nint Local() { return 0; }\n}\n'
             'int Public() { return 1; }\n}', {'Local'}),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(unitynames.file_local_names(text), expected)

    def test_what_is_not_a_file_local_name(self):
        cases = [
            ('external function', 'int Shared() { return 1; }'),
            ('member definition', 'int CFoo::Bar() { return 1; }\nstatic_assert(sizeof(int) == 4);'),
            ('alias', 'namespace {\nusing Guard = std::lock_guard<std::mutex>;\ntypedef int Id;\n}'),
            ('names inside a body, a comment or a text',
             'int F() { static int kHidden = 1; return kHidden; }\n// namespace { int Commented(); }\n'
             'const char* t = "namespace { int Quoted(); }";'),
            ('static member inside a class', 'class C {\n static int Count();\n};'),
            ('operator', 'namespace {\nbool operator==(A a, B b) { return true; }\n}'),
        ]
        for name, text in cases:
            with self.subTest(name):
                self.assertEqual(unitynames.file_local_names(text), set())


class Check(unittest.TestCase):
    def run_check(self, files, known=None):
        with tempfile.TemporaryDirectory() as top:
            for rel, text in files.items():
                path = os.path.join(top, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as f:
                    f.write(text)
            listing = os.path.join(top, 'lib.txt')
            with open(listing, 'w') as f:
                f.write('libx\n' + top + '\n' + '\n'.join(files) + '\nmissing.cpp\nheader.h\n')
            args = [sys.executable, TOOL]
            if known is not None:
                known_path = os.path.join(top, 'known.txt')
                with open(known_path, 'w') as f:
                    f.write(known)
                args += ['--known', known_path]
            done = subprocess.run(args + [listing], capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_a_name_two_files_keep_fails_with_both_files(self):
        code, out = self.run_check({'a/one.cpp': 'namespace {\nint Trim() { return 1; }\n}',
                                    'b/two.cpp': 'static int Trim() { return 2; }',
                                    'c/three.cpp': 'namespace {\nint Other() { return 3; }\n}'})
        self.assertEqual(code, 1)
        self.assertEqual(out, 'libx: Trim: a/one.cpp, b/two.cpp\n')

    def test_known_repeats_pass_and_a_third_file_fails(self):
        files = {'a/one.cpp': 'namespace {\nint Trim() { return 1; }\n}', 'b/two.cpp': 'static int Trim() { return 2; }'}
        self.assertEqual(self.run_check(files, known='# old\nlibx: Trim: a/one.cpp, b/two.cpp\n'), (0, ''))
        files['c/three.cpp'] = 'namespace {\nint Trim() { return 3; }\n}'
        code, out = self.run_check(files, known='libx: Trim: a/one.cpp, b/two.cpp\n')
        self.assertEqual((code, out), (1, 'libx: Trim: a/one.cpp, b/two.cpp, c/three.cpp\n'))


if __name__ == '__main__':
    unittest.main()
