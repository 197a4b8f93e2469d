"""Serves the generated Flask routes with the stub services, wired the way the
generated README says: python server.py <folder holding the gen package> <port>"""
import importlib
import sys

from flask import Flask

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, __file__.rsplit('/', 1)[0])
import stubs  # noqa: E402

MODULES = ('tasks', 'orgs', 'monitor', 'probe', 'guarded')
api = importlib.import_module('gen')
runtime = importlib.import_module('gen.runtime')
for name in MODULES:
    importlib.import_module(f'gen.interfaces.i_{name}_service')
    importlib.import_module(f'gen.routes.{name}_routes')

tasks, orgs, monitor, probe, guarded = stubs.make_services(api)
app = Flask('conformance')
runtime.init_app(app)
api.routes.tasks_routes.register_tasks_routes(app, tasks)
api.routes.orgs_routes.register_orgs_routes(app, orgs)
api.routes.monitor_routes.register_monitor_routes(app, monitor)
api.routes.probe_routes.register_probe_routes(app, probe)
api.routes.guarded_routes.register_guarded_routes(app, guarded, stubs.MIDDLEWARE)
app.run(host='127.0.0.1', port=int(sys.argv[2]), threaded=True)
