#!/usr/bin/python3
# Opens a page in WebKitGTK, the engine of the dashboard's window, at the window's size, with a
# bridge like the host's that hands out the token, and runs script steps in it.
# Reads {"url", "token", "width", "height", "steps": [{"until": js} | {"run": js}]} on standard
# input; "until" waits (up to 20 s) for an expression to be true, "run" keeps its value as text.
# Prints the kept values as a JSON list, or an error on standard error and exits 1.
import json
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

job = json.load(sys.stdin)
BRIDGE = (
    "Object.defineProperty(window, '__VELUMO_HOST__', { value: Object.freeze({ invoke(command) {"
    " return command === 'get_ipc_token' ? Promise.resolve(%s) : Promise.reject('Command ' + command + ' not found');"
    " } }) });" % json.dumps(job['token'])
)

window = Gtk.Window()
window.set_default_size(job['width'], job['height'])
content = WebKit2.UserContentManager()
content.add_script(WebKit2.UserScript(
    BRIDGE, WebKit2.UserContentInjectedFrames.TOP_FRAME, WebKit2.UserScriptInjectionTime.START, None, None))
view = WebKit2.WebView.new_with_user_content_manager(content)
window.add(view)
window.show_all()

kept = []
failure = []


def finish(error=None):
    if error:
        failure.append(error)
    Gtk.main_quit()
    return False


def evaluate(script, then):
    def done(source, result):
        try:
            then(source.evaluate_javascript_finish(result).to_string())
        except GLib.Error as error:
            finish(f'{script[:80]}: {error.message}')
    view.evaluate_javascript(script, -1, None, None, None, done)


def step(index, waited=0):
    if index == len(job['steps']):
        return finish()
    current = job['steps'][index]
    if 'run' in current:
        def keep(value):
            kept.append(value)
            step(index + 1)
        evaluate(current['run'], keep)
        return False

    def check(value):
        if value == 'true':
            step(index + 1)
        elif waited > 20000:
            finish(f'timed out waiting for {current["until"][:120]}')
        else:
            GLib.timeout_add(100, lambda: step(index, waited + 100))
    evaluate(f'Boolean({current["until"]})', check)
    return False


view.connect('load-failed', lambda _view, _event, uri, error: finish(f'{uri}: {error.message}'))
started = []


def loaded(_view, event):
    if event == WebKit2.LoadEvent.FINISHED and not started:
        started.append(True)
        step(0)


view.connect('load-changed', loaded)
view.load_uri(job['url'])
GLib.timeout_add(120000, lambda: finish('the page took more than two minutes'))
Gtk.main()
if failure:
    print(failure[0], file=sys.stderr)
    sys.exit(1)
print(json.dumps(kept))
