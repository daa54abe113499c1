#!/usr/bin/env python3
"""Bash completion (scripts/bash-completion/morvel) completes every option the
program documents and accepts, each option's fixed values, and file names
exactly where an option takes a file.

The options come from the OPTIONS section of the manual page and the option
table of the README, not from the completion script, so that an option added
to the program and its documentation fails here until completion knows it;
each is checked to be one the program really accepts. The completion function
is driven as bash drives it on Tab, in a non-interactive bash without
bash-completion, with `=` a word break (bash's default) and without.

The script's lists are also read against the program's option table (printed
by a small tool): each option in the list of its kind, with its fixed values.

Run as: test_completion.py BINARY PROJECT_ROOT OPTION_TABLE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_support import check, finish, runner, skip

BINARY, ROOT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
TABLE = os.path.abspath(sys.argv[3])
SCRIPT = os.path.join(ROOT, "scripts", "bash-completion", "morvel")

# What the manual page's placeholders stand for: a file name, or a value the
# user types (nothing to complete). A new placeholder must be added to one.
# An option with a fixed set of values writes them in its tag line instead
# (`\-\-name=a | b`), so that this test holds completion to them.
FILE_PLACEHOLDERS = {"FILE", "HTML", "TSV", "JSONL", "PART"}
TYPED_PLACEHOLDERS = {"GENE", "N", "K/M", "NAME", "PATTERN"}


class option_doc:
    """One option as the manual page documents it."""

    def __init__(self, name):
        self.name = name          # "--phylip", "-f"
        self.alone = False        # may stand without a value
        self.choices = []         # fixed values (`--phylip=min`)
        self.placeholders = set()  # typed values (`--threads N`)


def tag_items(tag):
    """The comma-separated forms of a .TP tag line of the manual page, with
    italic placeholders written <X> and the font and quote marks removed."""
    tag = re.sub(r"^\.(B|BR|BI|IR|RB|I)\s+", "", tag)
    tag = re.sub(r"\\fI(.*?)\\f[RP]", r"<\1>", tag)
    tag = re.sub(r"\\f[BRP]", "", tag).replace("\\-", "-").replace('"', "")
    return [item.strip() for item in tag.split(",") if item.strip()]


def manual_options():
    """The options of the manual page's OPTIONS section, by name."""
    page = open(os.path.join(ROOT, "man", "morvel.1"), encoding="utf-8").read()
    section = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", page, re.S | re.M)
    check(section is not None, "manual page: no OPTIONS section")
    lines = section.group(1).split("\n") if section else []
    options = {}
    for previous, tag in zip(lines, lines[1:]):
        if previous != ".TP":
            continue
        for item in tag_items(tag):
            m = re.fullmatch(r"(--?[a-z][a-z0-9-]*)(?:(=|\s+)(.*))?", item)
            check(m is not None, f"manual page: cannot read the option form {item!r} of {tag!r}")
            if not m:
                continue
            doc = options.setdefault(m.group(1), option_doc(m.group(1)))
            value = (m.group(3) or "").strip()
            if not value:
                doc.alone = True
            elif "<" in value:
                doc.placeholders.add(re.sub(r"[<>]", "", value))
            else:
                doc.choices += [v.strip() for v in value.split("|") if v.strip()]
    return options


def readme_options():
    """The long options named in the first column of the README's option table."""
    readme = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    section = re.search(r"^## Command line\n(.*?)^## ", readme, re.S | re.M)
    check(section is not None, "README: no 'Command line' section")
    names = set()
    for row in re.findall(r"^\|\s*(`-[^|]*)\|", section.group(1) if section else "", re.M):
        names.update(re.findall(r"`(--[a-z][a-z0-9-]*)", row))
    check(len(names) >= 3, f"README option table: found only {sorted(names)}")
    return names


def words_of(line, equals_breaks):
    """COMP_WORDS of a command line whose cursor is at its end, as bash splits
    it: at blanks and, where `=` is a word break, around `=`."""
    words = []
    for word in line.split(" "):
        words += [part for part in re.split("(=)" if equals_breaks else "( )", word) if part]
    if line.endswith(" "):
        words.append("")  # the cursor starts a new word
    return words


# Finds the function that `complete` registered for morvel, then answers
# queries from standard input, one a line: the word breaks and the words of
# the command line, separated by \x1f, each word after a "w" (so that a last
# empty word survives `read`). It calls the function as bash does on Tab and
# prints one candidate a line, then a line "\x1e".
DRIVER = r"""
source "$1" || exit 3
spec=$(complete -p morvel) || exit 4
[[ $spec =~ -F\ ([^ ]+) ]] || exit 5
function=${BASH_REMATCH[1]}
while IFS=$'\x1f' read -r -a fields; do
  COMP_WORDBREAKS=${fields[0]}
  COMP_WORDS=("${fields[@]:1}")
  COMP_WORDS=("${COMP_WORDS[@]#w}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" morvel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" $'\x1e'
done
"""
shells = {}


def complete(line, cwd, equals_breaks=True):
    """The candidates bash offers for `line` (cursor at its end) in folder
    `cwd`; a candidate that repeats the `--opt=` of a word holding both is
    given without it."""
    if cwd not in shells:
        shells[cwd] = subprocess.Popen(["bash", "--norc", "--noprofile", "-c", DRIVER, "driver",
                                        SCRIPT], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       text=True, cwd=cwd)
    shell = shells[cwd]
    breaks = " \t\"'><=;|&(:" if equals_breaks else " \t\"'><;|&(:"
    words = words_of(line, equals_breaks)
    shell.stdin.write("\x1f".join([breaks] + ["w" + word for word in words]) + "\n")
    shell.stdin.flush()
    got = []
    for answer in shell.stdout:
        if answer == "\x1e\n":
            break
        got.append(answer.rstrip("\n"))
    else:
        check(False, f"completing {line!r}: the shell ended with status {shell.wait()}")
    got = [c for c in got if c]
    lead = re.match(r".*\s(--[^=\s]*=)[^\s]*$", line)
    if lead and not equals_breaks:
        check(all(c.startswith(lead.group(1)) for c in got),
              f"completing {line!r} (no = break): {got} lack {lead.group(1)}")
        got = [c[len(lead.group(1)):] for c in got]
    return sorted(got)


# accepted(name, *rest): whether the program takes option `name` (with the
# words `rest`), as far as its option parser tells: status and standard error.
accepted = runner(BINARY, text=True, timeout=60)


def first_line(text):
    return text.split("\n", 1)[0]


def takes_next_word(name):
    """Whether the program reads the word after option `name` as its value: it
    then refuses a value that is none of the option's."""
    return accepted(name, "no-such-value", "--version").returncode != 0


def check_option_list(documented, work):
    """Every documented option is offered, and is one the program accepts;
    every offered option is documented."""
    for breaks in (True, False):
        offered = set(complete("morvel -", work, breaks))
        missing = sorted(set(documented) - offered)
        check(not missing, f"completion of 'morvel -' lacks {missing} (see the lists in "
              f"scripts/bash-completion/morvel)")
        extra = sorted(offered - set(documented))
        check(not extra, f"completion offers {extra}, which the manual page does not document")
    for name in sorted(documented):
        check(name in complete(f"morvel {name}", work), f"'morvel {name}' does not complete to itself")
        r = accepted(name)
        check("unrecognized option" not in r.stderr and "invalid option" not in r.stderr,
              f"the program does not accept the documented option {name}: "
              f"{first_line(r.stderr)!r}")


def check_values(doc, work):
    """Completion after the option: its fixed values, file names, or nothing."""
    name = doc.name
    unknown = doc.placeholders - FILE_PLACEHOLDERS - TYPED_PLACEHOLDERS
    check(not unknown, f"{name}: placeholder {sorted(unknown)} of the manual page is neither a "
          "file nor a typed value: add it to FILE_PLACEHOLDERS or TYPED_PLACEHOLDERS")
    takes_file = bool(doc.placeholders & FILE_PLACEHOLDERS)
    files = ["alpha.txt", "alps dir", "my genomes.txt"]
    separate = [f"morvel {name} "]
    attached = [f"morvel {name}="] if name.startswith("--") else []
    if doc.choices and not takes_next_word(name):
        # getopt_long's optional argument: a value only after `=`.
        separate = []
        got = complete(f"morvel {name} ", work)
        check(not set(doc.choices) & set(got), f"'morvel {name} ': {name} takes no value as the "
              f"next word, but completion offers {got}")
    for line in separate + attached:
        for breaks in (True, False) if line.endswith("=") else (True,):
            if takes_file:
                want, got = sorted(files), complete(line, work, breaks)
                check(got == want, f"{line!r}: file names {want} expected, got {got}")
                got = complete(line + "al", work, breaks)
                check(got == ["alpha.txt", "alps dir"], f"{line + 'al'!r}: got {got}")
                got = complete(line + "my", work, breaks)
                check(got == ["my genomes.txt"], f"{line + 'my'!r}: got {got}")
            elif doc.choices:
                got = complete(line, work, breaks)
                check(got == sorted(doc.choices), f"{line!r}: {sorted(doc.choices)} expected, got {got}")
                first = doc.choices[-1]
                got = complete(line + first[:-1], work, breaks)
                want = sorted(c for c in doc.choices if c.startswith(first[:-1]))
                check(got == want, f"{line + first[:-1]!r}: {want} expected, got {got}")
            elif doc.placeholders and not line.endswith("="):
                got = complete(line + "al", work, breaks)
                check(got == [], f"{line + 'al'!r}: a typed value, but completion offers {got}")
    for choice in doc.choices:
        r = accepted(f"{name}={choice}", "--version")
        check(r.returncode == 0, f"{name}={choice} (documented) is refused: "
              f"{first_line(r.stderr)!r}")
    if doc.alone:
        # An option that stands alone does not take the next option as its value.
        got = complete(f"morvel {name} --qu", work)
        check(got == ["--quiet"], f"'morvel {name} --qu': got {got}")


def check_abbreviations(options, work):
    """A unique abbreviation of an option works as the program reads it."""
    longs = sorted(n for n in options if n.startswith("--"))
    for name in longs:
        doc = options[name]
        if not doc.placeholders & FILE_PLACEHOLDERS:
            continue
        for cut in range(3, len(name)):
            short = name[:cut]
            if sum(n.startswith(short) for n in longs) == 1:
                got = complete(f"morvel {short} al", work)
                check(got == ["alpha.txt", "alps dir"], f"'morvel {short} al' (abbreviated "
                      f"{name}): got {got}")
                break


# The list of scripts/bash-completion/morvel that holds options of each kind
# of the option table.
LISTS = {"none": "_morvel_flags", "file": "_morvel_file_options",
         "typed": "_morvel_word_options", "choice": "_morvel_choice_options",
         "attached": "_morvel_attached_options"}


def check_against_table():
    """Each option of the program's table is in the completion's list of its
    kind, with the fixed values the table gives it, and no list holds a long
    option the table lacks."""
    table = subprocess.run([TABLE], capture_output=True, text=True)
    check(table.returncode == 0, f"{TABLE}: status {table.returncode}: {table.stderr}")
    rows = [line.split("\t") for line in table.stdout.splitlines()]
    names = ["--" + row[0] for row in rows]
    query = "source \"$1\"\n" + "".join(f'echo "${{{v}}}"\n' for v in LISTS.values())
    query += "".join(f'echo "$(_morvel_choices {name})"\n' for name in names)
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", query, "query", SCRIPT],
                       capture_output=True, text=True)
    check(r.returncode == 0, f"reading the completion's lists: {r.stderr}")
    lines = r.stdout.split("\n")
    lists = dict(zip(LISTS, (set(line.split()) for line in lines[:len(LISTS)])))
    for (name, kind, choices, _, _), values in zip(rows, lines[len(LISTS):]):
        check(f"--{name}" in lists.get(kind, set()),
              f"--{name} ({kind}) is not in {LISTS.get(kind)} of the completion")
        check(values.split() == choices.split(),
              f"--{name}: the completion offers {values.split()}, the program {choices.split()}")
    listed = set().union(*lists.values())
    extra = sorted(o for o in listed if o.startswith("--") and o not in names)
    check(not extra, f"the completion lists {extra}, which the program's option table lacks")


def main():
    if shutil.which("bash") is None:
        skip("bash")
    check_against_table()
    options = manual_options()
    check(len(options) >= 10, f"manual page options: {sorted(options)}")
    missing_in_manual = sorted(readme_options() - set(options))
    check(not missing_in_manual, f"README's option table names {missing_in_manual}, "
          "the manual page's OPTIONS section does not")
    with tempfile.TemporaryDirectory() as work:
        for name in ("alpha.txt", "my genomes.txt"):
            open(os.path.join(work, name), "w").close()
        os.mkdir(os.path.join(work, "alps dir"))
        check_option_list(options, work)
        for doc in options.values():
            check_values(doc, work)
        check_abbreviations(options, work)
        for shell in shells.values():
            shell.stdin.close()
            check(shell.wait() == 0, f"the completing shell ended with status {shell.returncode}")
    return finish("test_completion")


if __name__ == "__main__":
    sys.exit(main())
