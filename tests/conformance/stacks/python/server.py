"""Serves the generated Flask routes with the stub services:
python server.py <folder holding the gen package> <port>"""
import importlib
import sys

from flask import Flask

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, __file__.rsplit('/', 1)[0])
import stubs  # noqa: E402

api = importlib.import_module('gen')
for name in ('interfaces.i_tasks_service', 'interfaces.i_orgs_service', 'interfaces.i_monitor_service',
             'routes.tasks_routes', 'routes.orgs_routes', 'routes.monitor_routes'):
    importlib.import_module('gen.' + name)

tasks, orgs, monitor = stubs.make_services(api)
app = Flask('conformance')
api.routes.tasks_routes.register_tasks_routes(app, tasks)
api.routes.orgs_routes.register_orgs_routes(app, orgs)
api.routes.monitor_routes.register_monitor_routes(app, monitor)
app.run(host='127.0.0.1', port=int(sys.argv[2]), threaded=True)
