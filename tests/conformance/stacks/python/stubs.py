"""The stub services of the conformance scenario for the generated Python
package: tasks in memory, in creation order, as the scenario's README says.
The services read and write the snake-case attribute names of the typed
dictionaries; the generated routes map them to the contract's names."""
import functools

from flask import jsonify, request


class ServiceError(Exception):
    """A service error: the generated routes answer with its status."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def make_services(api):
    """The services, built on the generated interfaces of package api."""
    ITasksService = api.interfaces.i_tasks_service.ITasksService
    IOrgsService = api.interfaces.i_orgs_service.IOrgsService
    IMonitorService = api.interfaces.i_monitor_service.IMonitorService
    IProbeService = api.interfaces.i_probe_service.IProbeService
    IGuardedService = api.interfaces.i_guarded_service.IGuardedService

    class Tasks(ITasksService):
        def __init__(self):
            self.tasks = []
            self.created = 0

        def _find(self, id):
            for at, task in enumerate(self.tasks):
                if task['id'] == id:
                    return at
            raise ServiceError(404, 'task not found')

        def list(self, query):
            out = [
                t for t in self.tasks
                if ('status' not in query or t['status'] == query['status'])
                and ('search' not in query or query['search'] in t['title'])
                and ('done' not in query or (t['status'] == 'done') == query['done'])
            ]
            if 'limit' in query:
                out = out[:query['limit']]
            return out

        def create(self, input):
            self.created += 1
            task = dict(input, id='00000000-0000-4000-8000-%012d' % self.created,
                        created_at='2024-01-02T03:04:05Z')
            self.tasks.append(task)
            return task

        def get(self, id):
            return self.tasks[self._find(id)]

        def update(self, id, input):
            at = self._find(id)
            old = self.tasks[at]
            self.tasks[at] = dict(input, id=old['id'], created_at=old['created_at'])
            return self.tasks[at]

        def remove(self, id):
            del self.tasks[self._find(id)]

        def archive(self, id):
            return self.tasks.pop(self._find(id))

        def count(self):
            return len(self.tasks)

        def ping(self):
            pass

        def touch(self):
            pass

        def echo(self, type, class_):
            return [type, class_]

    class Orgs(IOrgsService):
        def members(self, org_id):
            return [org_id]

    class Monitor(IMonitorService):
        def check(self):
            return {'ok': True}

    class Probe(IProbeService):
        def echo(self, input):
            return input

        def inspect(self, query):
            return query

        def keys(self, input):
            return input

        def crash(self):
            raise Exception('s3cr3t-internal')

    class Guarded(IGuardedService):
        def both(self, input):
            return input

        def audited(self):
            return {'ok': True}

        def open(self):
            return {'ok': True}

    return Tasks(), Orgs(), Monitor(), Probe(), Guarded()


def auth(view):
    """Auth: 401 unless the request carries X-Key: letmein."""
    @functools.wraps(view)
    def hooked(*args, **kwargs):
        if request.headers.get('X-Key') != 'letmein':
            return jsonify({'error': 'unauthorized'}), 401
        return view(*args, **kwargs)
    return hooked


def audit(view):
    """Audit: 403 when the request carries X-Audit: deny."""
    @functools.wraps(view)
    def hooked(*args, **kwargs):
        if request.headers.get('X-Audit') == 'deny':
            return jsonify({'error': 'audit refused'}), 403
        return view(*args, **kwargs)
    return hooked


MIDDLEWARE = {'Auth': auth, 'Audit': audit}
