"""The layout of the generated C++: what .clang-format makes of each construct the generator emits, so
that the generated sources pass the formatter unchanged. Each helper returns the lines of one construct."""

COLUMN_LIMIT = 110  # .clang-format's ColumnLimit


def fits(line):
    return len(line) <= COLUMN_LIMIT


def split_top(text, separator):
    """`text` split at `separator` where it stands outside brackets and string literals."""
    parts, depth, start, i, quoted = [], 0, 0, 0, False
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif depth == 0 and text.startswith(separator, i):
            parts.append(text[start:i])
            i += len(separator)
            start = i
            continue
        i += 1
    parts.append(text[start:])
    return parts


def packed(first, items, pad, tail):
    """`items` joined by ", " after `first`, as many a line as fit, further lines starting with `pad`;
    the last item takes `tail`."""
    lines, current = [], first + items[0]
    for index, item in enumerate(items[1:], 2):
        end = tail if index == len(items) else ","
        if fits(f"{current}, {item}{end}"):
            current += f", {item}"
        else:
            lines.append(current + ",")
            current = pad + item
    return lines + [current + tail]


def bracketed(indent, text, opening="("):
    """`text` holding one bracketed list (`opening` and its match, then a tail): when too long, its items
    packed after the opening bracket if the first fits there, else from the next line on at four more
    spaces. A braced item continues aligned one past its brace instead."""
    line = indent + text
    if fits(line):
        return [line]
    closing = {"(": ")", "{": "}"}[opening]
    open_at = text.index(opening) + 1
    close_at = text.rindex(closing)
    items, tail = split_top(text[open_at:close_at], ", "), text[close_at:]
    first = indent + text[:open_at]
    if opening == "{" or fits(first + items[0] + ("," if len(items) > 1 else tail)):
        return packed(first, items, " " * len(first), tail)
    return [first] + packed(indent + "    ", items, indent + "    ", tail)


def statement_lines(indent, statement):
    """One statement; a return of a conditional or of a chain of `||` that does not fit is broken before
    the ':' (under the '?') or after each `||` that ends a full line (under the first operand)."""
    line = indent + statement
    if fits(line) or not statement.startswith("return "):
        return [line]
    expression = statement[len("return "):-1]
    condition = split_top(expression, " ? ")
    if len(condition) == 2:
        then, otherwise = split_top(condition[1], " : ")
        first = f"{indent}return {condition[0]} ? {then}"
        return [first, " " * (len(indent) + len("return ") + len(condition[0]) + 1) + f": {otherwise};"]
    operands = split_top(expression, " || ")
    pad = " " * (len(indent) + len("return "))
    lines, current = [], f"{indent}return {operands[0]}"
    for index, operand in enumerate(operands[1:], 2):
        end = ";" if index == len(operands) else " ||"
        if fits(f"{current} || {operand}{end}"):
            current += f" || {operand}"
        else:
            lines.append(current + " ||")
            current = pad + operand
    return lines + [current + ";"]


def function(head, body, indent=""):
    """A definition: on one line when a one-statement body fits, else the body below the head."""
    if len(body) == 1 and fits(f"{indent}{head} {{ {body[0]} }}"):
        return [f"{indent}{head} {{ {body[0]} }}"]
    lines = bracketed(indent, head + " {")
    for statement in body:
        lines += statement_lines(indent + "  ", statement)
    return lines + [indent + "}"]


def defaulted(indent, declaration):
    """`declaration = default;`, broken after the '=' when that fits, else after the '('."""
    line = f"{indent}{declaration} = default;"
    if fits(line):
        return [line]
    if fits(f"{indent}{declaration} ="):
        return [f"{indent}{declaration} =", f"{indent}    default;"]
    open_at = declaration.index("(") + 1
    return [indent + declaration[:open_at], f"{indent}    {declaration[open_at:]} = default;"]


def delegating(head, target):
    """An inline constructor that delegates to another, in the class body."""
    line = f"  {head} : {target} {{}}"
    return [line] if fits(line) else [f"  {head}", f"      : {target} {{}}"]


def constructor(head, inits, body):
    """A constructor with its initialiser list: on the head's line when it fits, else on a line of its
    own, else one initialiser a line."""
    tail = " {}" if not body else " {"
    joined = ", ".join(inits)
    lines = []
    if fits(f"{head} : {joined}{tail}"):
        lines.append(f"{head} : {joined}{tail}")
    else:
        lines += bracketed("", head)
        if fits(f"    : {joined}{tail}"):
            lines.append(f"    : {joined}{tail}")
        else:
            lines += [f"    : {inits[0]},"] + [f"      {i}," for i in inits[1:-1]] + [f"      {inits[-1]}{tail}"]
    if body:
        if len(body) == 1 and len(lines) == 1 and fits(lines[0] + f" {body[0]} }}"):
            lines[0] += f" {body[0]} }}"
        else:
            lines += [f"  {line}" for line in body] + ["}"]
    return lines


def braced_list(indent, items):
    """The items of a braced list that ends in a trailing comma. From five items on, clang-format lays
    them out in columns: the fewest columns that give the fewest rows within the limit, where the items
    of each column but the last differ in width by ten at most. Otherwise one item a line."""
    widths = [len(item) + 1 for item in items]
    best = None
    if len(items) >= 5:
        formats = []
        for columns in range(1, min(COLUMN_LIMIT // 3, len(items)) + 1):
            sizes = [max(widths[j::columns]) for j in range(columns)]
            if any(sizes[j] - min(widths[j::columns]) > 10 for j in range(columns - 1)):
                continue
            total = sum(sizes) + columns - 1
            if total > COLUMN_LIMIT and columns > 1:
                continue
            formats.append((columns, -(-len(items) // columns), total, sizes))
        for layout in reversed(formats):
            if layout[2] <= COLUMN_LIMIT - len(indent) or layout[0] == 1:
                if best and layout[1] > best[1]:
                    break
                best = layout
    if best is None or best[0] == 1:
        return [line for item in items
                for line in bracketed(indent, item + ",", "{" if item.startswith("{") else "(")]
    columns, _, _, sizes = best
    lines = []
    for start in range(0, len(items), columns):
        cells = [item + "," for item in items[start:start + columns]]
        lines.append(indent + "".join(cell.ljust(sizes[j] + 1) for j, cell in enumerate(cells[:-1])) + cells[-1])
    return lines
