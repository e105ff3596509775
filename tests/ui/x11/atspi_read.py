#!/usr/bin/python3
# Reads a running program's windows over the accessibility bus, as a screen
# reader does, for the tests on the private desktop.
#   atspi_read.py dump PID        prints the program's tree, one JSON object a
#                                 node: path, parent, role, name, states
#   atspi_read.py press PID NAME  presses the first showing node named NAME,
#                                 else one scrolled out of sight (its first
#                                 action when it has no press)
#   atspi_read.py watch PID       prints, until it is ended, each node of the
#                                 program that takes the focus, as a reader
#                                 hears it (role, name), after a first line
#                                 saying it listens
# Exits with 77 and says why when the bus or the program cannot be reached
# within the wait, 1 when there is no such node to press.
import json
import sys
import time

SKIP = 77

try:
    import pyatspi
except ImportError as error:
    print(f"no AT-SPI reader: {error} (python3-pyatspi)", file=sys.stderr)
    sys.exit(SKIP)

STATES = {
    "showing": pyatspi.STATE_SHOWING,
    "visible": pyatspi.STATE_VISIBLE,
    "enabled": pyatspi.STATE_ENABLED,
    "sensitive": pyatspi.STATE_SENSITIVE,
    "focusable": pyatspi.STATE_FOCUSABLE,
    "focused": pyatspi.STATE_FOCUSED,
    "checked": pyatspi.STATE_CHECKED,
    "checkable": pyatspi.STATE_CHECKABLE,
    "selected": pyatspi.STATE_SELECTED,
}


def application(pid, wait_seconds=20):
    """The program's application node, once it has registered its windows."""
    deadline = time.monotonic() + wait_seconds
    last_error = "the program never showed on the bus"
    while time.monotonic() < deadline:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
        except Exception as error:  # the bus itself is not up (yet)
            last_error = f"the accessibility bus cannot be reached: {error}"
        time.sleep(0.5)
    print(last_error, file=sys.stderr)
    sys.exit(SKIP)


def walk(node, path, parent, out, depth=0):
    try:
        states = node.getState()
        record = {
            "path": path,
            "parent": parent,
            "role": node.getRoleName(),
            "name": node.name or "",
            "description": node.description or "",
            "states": [name for name, state in STATES.items() if states.contains(state)],
        }
    except Exception:  # gone while it was read
        return
    out.append(record)
    # What is not on screen holds nothing a reader meets; a deep chain is a
    # loop in the tree.
    if "showing" not in record["states"] and depth > 0 or depth > 60:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, f"{path}/{i}", path, out, depth + 1)


def watch(pid):
    """What a screen reader speaks as the focus moves: the focus events."""
    def heard(event):
        if not event.detail1:
            return
        try:
            source = event.source
            if source.get_process_id() != pid:
                return
            record = {"role": source.getRoleName(), "name": source.name or ""}
        except Exception:  # gone while it was read
            return
        print(json.dumps(record, ensure_ascii=False), flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
    print(json.dumps({"listening": True}), flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    app = application(pid)
    if command == "watch":
        return watch(pid)
    nodes = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None:
            walk(window, str(i), "", nodes)
    if command == "dump":
        for record in nodes:
            print(json.dumps(record, ensure_ascii=False))
        return 0
    if command == "press":
        wanted = sys.argv[3]
        named = [record for record in nodes if record["name"] == wanted]
        named.sort(key=lambda record: "showing" not in record["states"])
        for record in named:
            node = app
            for index in record["path"].split("/"):
                node = node.getChildAtIndex(int(index))
            action = node.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            action.doAction(names.index("Press") if "Press" in names else 0)
            return 0
        print(f"nothing named {wanted} is there", file=sys.stderr)
        return 1
    print(f"unknown command {command}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
