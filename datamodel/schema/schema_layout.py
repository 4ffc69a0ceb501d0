"""The layout of the generated C++. The emitter writes each construct on as few lines as it takes, with
no regard to a column limit; given the project's clang-format, the generator then lays the sources out
as the rest of the project is, so that they pass the format check unchanged. Each helper returns the
lines of one construct."""

import os
import subprocess
import tempfile


def function(head, body, indent=""):
    """A definition: on one line when its body is one statement, else the body below the head."""
    if len(body) == 1:
        return [f"{indent}{head} {{ {body[0]} }}"]
    return [f"{indent}{head} {{"] + [f"{indent}  {statement}" for statement in body] + [indent + "}"]


def defaulted(indent, declaration):
    return [f"{indent}{declaration} = default;"]


def delegating(head, target):
    """An inline constructor that delegates to another, in the class body."""
    return [f"  {head} : {target} {{}}"]


def constructor(head, inits, body):
    """A constructor with its initialiser list, and its body on the same line when it is one statement."""
    line = f"{head} : {', '.join(inits)}"
    if not body:
        return [line + " {}"]
    if len(body) == 1:
        return [f"{line} {{ {body[0]} }}"]
    return [line + " {"] + [f"  {statement}" for statement in body] + ["}"]


def braced_list(indent, items):
    """The items of a braced list that ends in a trailing comma, one a line."""
    return [f"{indent}{item}," for item in items]


def formatted(files, clang_format, style):
    """files ({path: text}) as clang-format lays them out with the style file. The texts are formatted
    in a scratch folder under their own file names, which tell clang-format their language and main
    header."""
    with tempfile.TemporaryDirectory() as folder:
        scratch = {}
        for index, (path, text) in enumerate(files.items()):
            name = os.path.join(folder, str(index), os.path.basename(path))
            os.mkdir(os.path.dirname(name))
            with open(name, "w", encoding="utf-8", newline="\n") as handle:
                handle.write(text)
            scratch[path] = name
        result = subprocess.run([clang_format, "-i", f"--style=file:{style}"] + list(scratch.values()),
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise OSError(f"{clang_format} failed: {result.stderr.strip()}")
        texts = {}
        for path, name in scratch.items():
            with open(name, encoding="utf-8", newline="") as handle:
                texts[path] = handle.read()
        return texts
