#!/usr/bin/env python3
"""Draws the door's screen files in code page 437, CR LF line ends.

Run it from anywhere; it rewrites the screen files next to itself. The door shows each file line by
line, so every line must stay within 255 bytes and 79 columns (a character in column 80 wraps the
sysop's screen). Files shown before a pause leave row 22 free for the prompt; files shown under
fixed input positions leave those rows and columns free.

.scr files with ANSI are for ANSI callers; the plain ones (login.scr, goodbye.scr, disclaim.txt,
help.txt, nup.scr) use no escape sequences, and begin with a form feed where they clear the screen.
"""
import re
from pathlib import Path

HERE = Path(__file__).resolve().parent
ESC = "\x1b"
FF = "\x0c"
CLS = ESC + "[2J"

_FG = [30, 34, 32, 36, 31, 35, 33, 37]  # PC colour bits 0-2 to ANSI colour codes


def c(fg, bg=0):
    """The colour sequence the door itself sends for a PC foreground and background."""
    seq = ESC + "[0"
    if bg >= 8:
        seq += ";5"
    if fg >= 8:
        seq += ";1"
    return seq + f";{_FG[fg & 7]};{_FG[bg & 7] + 10}m"


def at(column, row):
    return f"{ESC}[{row};{column}H"


def visible(line):
    return re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", line).replace(FF, "")


def centre(text, width=79):
    pad = max(0, (width - len(text)) // 2)
    return " " * pad + text


def box(width, title=None, double=False):
    """Top, side and bottom pieces of a box width columns wide (corners included)."""
    h, v, tl, tr, bl, br = ("═", "║", "╔", "╗", "╚", "╝") if double else ("─", "│", "┌", "┐", "└", "┘")
    inner = width - 2
    if title:
        left = (inner - len(title) - 2) // 2
        top = tl + h * left + " " + title + " " + h * (inner - left - len(title) - 2) + tr
    else:
        top = tl + h * inner + tr
    return top, v, bl + h * inner + br


def boxed_text(lines, width, colour_frame="", colour_text="", title=None, indent=0, double=False):
    top, v, bottom = box(width, title, double)
    pad = " " * indent
    out = [pad + colour_frame + top]
    for text in lines:
        out.append(pad + colour_frame + v + colour_text + " " + text.ljust(width - 4) + " "
                   + colour_frame + v)
    out.append(pad + colour_frame + bottom)
    return out


# --- the title letters of the menu logo (5 x 5) -------------------------------------------------

FONT = {
    "T": ["█████", "  █  ", "  █  ", "  █  ", "  █  "],
    "A": [" ███ ", "█   █", "█████", "█   █", "█   █"],
    "V": ["█   █", "█   █", "█   █", " █ █ ", "  █  "],
    "R": ["████ ", "█   █", "████ ", "█  █ ", "█   █"],
    "I": ["█████", "  █  ", "  █  ", "  █  ", "█████"],
    "N": ["█   █", "██  █", "█ █ █", "█  ██", "█   █"],
    "S": [" ████", "█    ", " ███ ", "    █", "████ "],
}


def banner(word):
    return [" ".join(FONT[ch][row] for ch in word) for row in range(5)]


# --- the screens --------------------------------------------------------------------------------


def infologo():
    """Above the ANSI menu: the logo on rows 1-13, then the frame around the choices on rows
    15-23 drawn by positioning. Each frame line returns the cursor to where its own line end
    leaves the next line, so the file ends on row 16 and never scrolls the window."""
    logo = banner("TAVRINS")
    left = (80 - len(logo[0])) // 2
    shades = [11, 11, 3, 3, 1]
    out = [c(1) + "  " + "▄" * 75, ""]
    for colour, row in zip(shades, logo):
        out.append(" " * left + c(colour) + row)
    out.append(" " * left + c(8) + "▀" * len(logo[0]))
    out.append("")
    out.append(c(15) + centre("N E W   U S E R   I N T A K E"))
    out.append(c(7) + centre("Fill out a form below and the sysop will know who you are."))
    out.append(c(3) + centre("A completed form can raise your access on this board at once."))
    out.append(c(1) + "  " + "▀" * 75)
    assert len(out) == 13
    # Columns 17 to 79 of rows 15 to 23: the door writes the choices from column 20, the
    # COMPLETED! marks at column 46 and the mail notice at column 56 of row 22.
    top, v, bottom = box(63, "Main Menu")
    sides = lambda rows: "".join(at(17, r) + v + at(79, r) + v for r in rows)
    out.append(c(3) + at(17, 15) + top + sides(range(16, 20)) + at(1, 14))
    out.append(c(3) + sides(range(20, 23)) + at(17, 23) + bottom + at(1, 15))
    return out


def loging():
    """The welcome after the entry gates, for every caller; a pause prompt follows on row 22."""
    out = [CLS + c(1) + "  " + "▄" * 75]
    out.append(c(11) + centre("Welcome to New User Tavrins"))
    out.append(c(1) + "  " + "▀" * 75)
    out.append("")
    text = [
        "This door collects the details the sysop needs to validate your",
        "account. Pick a form from the menu that follows:",
        "",
        " [1]  New users: your name, address and phone numbers.",
        " [2]  Sysops of other boards: a few lines about your own system.",
        " [3]  A short comment of up to ten lines straight to the sysop.",
        " [H]  Help on every choice of the menu.",
        "",
        "Answer every question of a form: an empty answer keeps your access",
        "where it is until the sysop looks at your form.",
    ]
    out += boxed_text(text, 72, c(3), c(7), indent=3)
    assert len(out) <= 20
    return out


def login():
    """Plain callers, before the entry gates."""
    out = [FF + centre("Welcome to New User Tavrins")]
    out.append(centre("─" * 40))
    out.append("")
    out.append("This door collects the details the sysop needs to validate your account.")
    out.append("Your terminal is not set for ANSI graphics, so you will be asked one")
    out.append("question after another. Type each answer and press ENTER.")
    out.append("")
    out.append("The menu offers:")
    out.append("   [1]  the new user form (name, address, phone numbers)")
    out.append("   [2]  the form for sysops of other boards")
    out.append("   [3]  a comment to the sysop")
    out.append("   [H]  help on every choice")
    out.append("")
    return out


def help_text():
    """Shown under the two title lines of the help; the pause prompt follows on row 22."""
    lines = [
        "[1] New User Form",
        "    Thirteen short questions about you. When every one is answered your",
        "    access is raised to the new user level at once; the sysop sees the form.",
        "[2] Visiting Sysop Form",
        "    For sysops of other boards: your board's name, number and system. A",
        "    complete form gives a sysop's access and may add minutes to this call.",
        "[3] Comment to Sysop",
        "    Up to ten lines of sixty characters. Press ENTER at the end of each",
        "    line; an empty line ends the comment early.",
        "[V] View Completed Forms and [R] Read Waiting Mail",
        "    For the sysop only.",
        "[H] This help.   [!] Back to the board.",
        "",
        "Once a form has raised your access it is marked COMPLETED! on the",
        "full-screen menu and is refused if chosen again in this call.",
    ]
    assert len(lines) <= 19
    return lines


def goodbyeg():
    out = [CLS + c(1) + "  " + "▄" * 75]
    out.append(c(11) + centre("Thank you for calling!"))
    out.append(c(1) + "  " + "▀" * 75)
    out.append("")
    text = [
        "Each form you completed and each comment you left is saved for",
        "the sysop.",
        "",
        "Any change to your access on the board is made by the board or by",
        "the sysop, and may not show before your next call.",
        "",
        "Returning you to the board...",
    ]
    out += boxed_text(text, 72, c(3), c(15), indent=3)
    assert len(out) <= 20
    return out


def goodbye():
    return [
        FF + centre("Thank you for calling!"),
        centre("─" * 40),
        "",
        "Each form you completed and each comment you left is saved for the sysop.",
        "Any change to your access on the board is made by the board or by the",
        "sysop, and may not show before your next call.",
        "",
        "Returning you to the board...",
        "",
    ]


def nup():
    """For every caller: the door writes the prompt at column 18 of row 11 and reads the
    password on row 12, so rows 10 to 13 stay empty."""
    top, v, bottom = box(60, "New User Password", double=True)
    out = [FF]
    out.append("          " + top)
    for text in ["This board asks new callers for a password before the", "intake forms. You get one try; letters must match in",
                 "case. Ask the sysop for it if you do not have it."]:
        out.append("          " + v + " " + text.ljust(56) + " " + v)
    out.append("          " + bottom)
    while len(out) < 9:
        out.append("")
    assert len(out) <= 9
    return out


DISCLAIMER = [
    "This board is a private system run by its sysop. Access is a privilege,",
    "not a right, and may be changed or withdrawn at any time.",
    "",
    "The sysop is not responsible for what callers post or upload, and gives no",
    "warranty for any file or message. Check what you download for viruses.",
    "",
    "The answers you give in the intake forms must be true. The sysop keeps",
    "them to validate your account and does not sell or give them away.",
    "",
    "Mail on this system is not guaranteed private: the sysop can read it.",
    "Illegal material, pirated software and abuse of other callers end your",
    "access.",
    "",
    "Answer Y if you agree. If you do not, answer N and you will be disconnected.",
]


def disclaim_ans():
    out = [CLS + c(1) + "  " + "▄" * 75]
    out.append(c(14) + centre("Disclaimer and Terms of Use"))
    out.append(c(1) + "  " + "▀" * 75)
    for line in DISCLAIMER:
        out.append(c(7) + "   " + line if line else "")
    out.append("")
    assert len(out) <= 21
    return out


def disclaim_txt():
    out = [FF + centre("Disclaimer and Terms of Use"), centre("─" * 40), ""]
    out += ["   " + line if line else "" for line in DISCLAIMER]
    out.append("")
    return out


def configed():
    """Under the new user form and the sysop's own form: each question at column 8 of row 8,
    its input at column 8 of row 9 (at most 55 and 45 columns); the saving message goes to
    column 4 of row 20."""
    out = [CLS + c(1) + "  " + "▄" * 75]
    out.append(c(11) + centre("New User Tavrins  -  Intake Form"))
    out.append(c(1) + "  " + "▀" * 75)
    out.append("")
    top, v, bottom = box(72, "Question")
    out.append(c(3) + "    " + top)
    for _ in range(6, 11):
        out.append(c(3) + "    " + v + " " * 70 + v)
    out.append(c(3) + "    " + bottom)
    out.append("")
    out.append(c(7) + "      Type your answer and press ENTER. The field shows how much fits.")
    out.append(c(7) + "      BACKSPACE takes back the last character; an empty answer is")
    out.append(c(7) + "      kept, but keeps your access where it is.")
    assert len(out) <= 18
    return out


VISITING_LABELS = {
    5: "BBS Name", 6: "BBS Phone #", 7: "Sysop's Real Name", 8: "Sysop's Alias",
    10: "BBS Software", 11: "Max. Baud Rate", 12: "Modem Brand",
    14: "Comment (line 1)", 15: "Comment (line 2)",
}


def form2():
    """The visiting sysop form: the door reads every answer from column 25 of rows 5-8, 10-12,
    14 and 15 (25 columns, 48 for the comments), so each label ends at column 23. The saving
    message goes to column 4 of row 20."""
    out = [CLS + c(11) + centre("Visiting Sysop Form")]
    out.append(c(3) + centre("Tell us about the board you run"))
    out.append("")
    top, v, bottom = box(78, double=True)
    out.append(c(1) + " " + top)
    for row in range(5, 16):
        label = VISITING_LABELS.get(row)
        if label:
            cells = c(9) + label.rjust(20) + c(1) + ":" + " " * 55
        else:
            cells = c(1) + " " + "·" * 74 + " "
        out.append(c(1) + " " + v + cells + c(1) + v)
    out.append(c(1) + " " + bottom)
    out.append("")
    out.append(c(7) + "  Type each answer and press ENTER; the form moves on to the next one.")
    assert len(out) <= 19
    return out


SCREENS = {
    "infologo.scr": infologo,
    "loging.scr": loging,
    "login.scr": login,
    "help.txt": help_text,
    "goodbyeg.scr": goodbyeg,
    "goodbye.scr": goodbye,
    "nup.scr": nup,
    "disclaim.ans": disclaim_ans,
    "disclaim.txt": disclaim_txt,
    "configed.scr": configed,
    "form2.scr": form2,
}

PLAIN = {"login.scr", "help.txt", "goodbye.scr", "nup.scr", "disclaim.txt"}


def render(name, lines):
    data = b""
    for line in lines:
        raw = line.encode("cp437")
        assert len(raw) <= 255, f"{name}: line of {len(raw)} bytes"
        positioned = re.search(r"\x1b\[[0-9;]*H", line)
        assert positioned or len(visible(line)) <= 79, f"{name}: line too wide"
        assert name not in PLAIN or ESC not in line, f"{name}: escape in a plain screen"
        data += raw + b"\r\n"
    return data


def main():
    for name, draw in SCREENS.items():
        (HERE / name).write_bytes(render(name, draw()))


if __name__ == "__main__":
    main()
