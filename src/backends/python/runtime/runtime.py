"""The wire rules every generated route shares.

Call init_app(app) once on the Flask app, before any register_<module>_routes:
it makes every error answer JSON ({"error": ...}: 404 "not found", 405
"method not allowed" with Allow, 500 "internal server error", logged and
never sent) and lets a path parameter carry an encoded "/" (%2F).
# {serve}
It also serves the contract's OpenAPI document (openapi.py) at GET
OPENAPI_PATH, outside every middleware hook.
# {/serve}
"""
import functools
import json
import re
import typing
from urllib.parse import unquote, unquote_to_bytes

from flask import current_app, jsonify, request
from pydantic import ValidationError
from werkzeug.exceptions import HTTPException, UnsupportedMediaType
# {serve}

from .openapi import OPENAPI_DOCUMENT, OPENAPI_PATH
# {/serve}

# The largest magnitude of an int: what every JSON reader holds exactly.
MAX_INT = 9007199254740991
_EXTENSION = 'zarn'
# Set on a request whose path parameters still hold %25 and %2F escaped.
_ESCAPED = 'zarn.path_escaped'
_ESCAPE = re.compile(rb'%([0-9A-Fa-f]{2})|%')
_REQUOTED = re.compile(r'%25(25|2F)')
_INT = re.compile(r'-?(?:0|[1-9][0-9]*)', re.ASCII)
_FLOAT = re.compile(r'-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?', re.ASCII)
# The input context the schemas refuse null in.
_INPUT = {'zarn.input': True}
# The value of a query key given more than once.
_REPEATED = object()


def init_app(app):
    """Installs the JSON error answers and the raw-path reading on a Flask app;
    calling it again does nothing."""
    if _EXTENSION in app.extensions:
        return
    app.extensions[_EXTENSION] = True
    app.wsgi_app = _RawPath(app.wsgi_app)
    app.register_error_handler(HTTPException, _http_error)
    app.register_error_handler(Exception, _unexpected)
# {serve}
    app.add_url_rule(OPENAPI_PATH, 'zarn:openapi', _openapi_document, methods=['GET'])


_OPENAPI_BYTES = OPENAPI_DOCUMENT.encode('utf-8')


def _openapi_document():
    return current_app.response_class(_OPENAPI_BYTES, mimetype='application/json')
# {/serve}


def _zarn_ready(app, where):
    extensions = getattr(app, 'extensions', None)
    if extensions is not None and _EXTENSION not in extensions:
        raise RuntimeError(f'{where}: call init_app(app) from the generated runtime module first')


def _zarn_hooks(middleware, names, where):
    """Fails at start-up, naming them, when hooks the contract names are missing."""
    missing = [name for name in names if not callable(middleware.get(name))]
    if missing:
        raise ValueError(f'{where}: no middleware given for {", ".join(missing)}, named by the contract\'s actions')


class _RawPath:
    """Routes on the path as sent, decoded once but for %25 and %2F, which stay
    escaped until _zarn_path decodes a parameter: so "a%2Fb" is one segment.
    It needs the raw request line (REQUEST_URI or RAW_URI, which Werkzeug's
    server and gunicorn keep); without it, or when a proxy rewrote the path,
    the path is routed as the server decoded it."""

    def __init__(self, wsgi_app):
        self.wsgi_app = wsgi_app

    def __call__(self, environ, start_response):
        raw = environ.get('REQUEST_URI') or environ.get('RAW_URI')
        if raw and raw.startswith('/') and not environ.get('SCRIPT_NAME'):
            try:
                raw_path = raw.split('?', 1)[0].encode('latin-1')
                if unquote_to_bytes(raw_path) == environ.get('PATH_INFO', '').encode('latin-1'):
                    environ['PATH_INFO'] = _ESCAPE.sub(_keep_escaped, raw_path).decode('latin-1')
                    environ[_ESCAPED] = True
            except UnicodeError:
                pass
        if not environ.get(_ESCAPED):
            return self.wsgi_app(environ, start_response)

        # Routing's redirect to the path with a trailing slash quotes the
        # escapes kept in the path once more: undo that.
        def start(status, headers, exc_info=None):
            if status.startswith('308'):
                headers = [(key, _REQUOTED.sub(r'%\1', value) if key.lower() == 'location' else value)
                           for key, value in headers]
            return start_response(status, headers, exc_info)

        return self.wsgi_app(environ, start)


def _keep_escaped(match):
    code = match.group(1)
    if code is None:
        return b'%25'  # a lone "%" stands for itself
    byte = bytes([int(code, 16)])
    return b'%' + code.upper() if byte in (b'%', b'/') else byte


def _zarn_path(value):
    """A path parameter, decoded exactly once."""
    return unquote(value, errors='strict') if request.environ.get(_ESCAPED) else value


def _http_error(e):
    response = jsonify({'error': (e.name or 'error').lower()})
    response.status_code = e.code or 500
    for key, value in e.get_headers():
        if key.lower() != 'content-type':
            response.headers[key] = value
    return response


def _unexpected(e):
    current_app.logger.error('unhandled failure', exc_info=e)
    return jsonify({'error': 'internal server error'}), 500


def _service_error(e):
    """A service error answers with its own status (its status or status_code,
    or the code of a Flask/werkzeug HTTP error) and its message; any other
    failure is logged and answers 500 without its text."""
    status = getattr(e, 'status', None)
    if status is None:
        status = getattr(e, 'status_code', None)
    if status is None and isinstance(e, HTTPException):
        status = e.code
    if not isinstance(status, int) or isinstance(status, bool) or not 100 <= status <= 599:
        return _unexpected(e)
    message = e.description if isinstance(e, HTTPException) and e.description else str(e)
    return jsonify({'error': message}), status


class ValidationFailed(Exception):
    """A request that does not fit the contract. details lists every problem
    as {"path": <wire path>, "message": ...}; neither repeats what was sent."""

    def __init__(self, details):
        super().__init__('Validation failed')
        self.details = details

    def response(self):
        return jsonify({'error': 'Validation failed', 'details': self.details}), 400


def _zarn_body():
    """The JSON body: 415 unless it is sent as application/json, 400 unless it
    is one JSON value (NaN and Infinity are not JSON)."""
    if request.mimetype != 'application/json':
        raise UnsupportedMediaType()
    try:
        return json.loads(request.get_data(), parse_constant=_not_json)
    except (ValueError, RecursionError):
        raise ValidationFailed([{'path': '', 'message': 'must be a JSON document'}]) from None


def _not_json(name):
    raise ValueError(name)


_MESSAGES = {
    'missing': 'is required',
    'int_type': 'must be an int',
    'int_parsing': 'must be an int',
    'int_from_float': 'must be an int',
    'greater_than_equal': f'must be an int from -{MAX_INT} to {MAX_INT}',
    'less_than_equal': f'must be an int from -{MAX_INT} to {MAX_INT}',
    'float_type': 'must be a float',
    'float_parsing': 'must be a float',
    'finite_number': 'must be a finite float',
    'bool_type': 'must be a bool',
    'bool_parsing': 'must be a bool',
    'string_type': 'must be a string',
    'list_type': 'must be a list',
    'dict_type': 'must be a map',
}


def _message(error):
    kind = error['type']
    if kind != 'missing' and error.get('input', _REPEATED) is None:
        return 'must not be null'
    if error.get('input') is _REPEATED:
        return 'must be given once'
    if kind in _MESSAGES:
        return _MESSAGES[kind]
    context = error.get('ctx') or {}
    if kind == 'literal_error':
        return f'must be {context.get("expected", "a value of its enum")}'
    if kind in ('model_type', 'model_attributes_type'):
        name = str(context.get('class_name', ''))
        # A schema is <Model>Schema, numbered where that name was taken.
        return f'must be an object ({name[:name.rindex("Schema")] if "Schema" in name else name})'
    if kind == 'value_error':
        return error['msg'].removeprefix('Value error, ')
    return 'is not valid'


def _wire_path(loc):
    out = ''
    for part in loc:
        if isinstance(part, int):
            out += f'[{part}]'
        elif part != '[key]':
            out += f'.{part}' if out else str(part)
    return out


def _details(e):
    return [{'path': _wire_path(error['loc']), 'message': _message(error)}
            for error in e.errors(include_url=False, include_context=True, include_input=True)]


def _zarn_input(schema, data):
    """What a client sent, validated strictly by the contract's field names, as
    the service reads it: attribute names, defaults filled in, and optional
    fields that were not sent left out. Raises ValidationFailed."""
    try:
        checked = schema.model_validate(data, strict=True, by_alias=True, by_name=False, context=_INPUT)
    except ValidationError as e:
        raise ValidationFailed(_details(e)) from None
    return checked.model_dump(by_alias=False, exclude_none=True)


def _zarn_output(schema, value):
    """What a service answered, as it goes on the wire: the contract's field
    names, and no null for an optional field that was left out. An answer
    that does not fit is the service's fault; the error names the fields,
    not their values."""
    try:
        checked = schema.model_validate(value)
    except ValidationError as e:
        problems = '; '.join(_wire_path(error['loc']) + ': ' + error['msg']
                             for error in e.errors(include_url=False, include_context=False, include_input=False))
        raise ValueError(f'the service answer does not fit {schema.__name__}: {problems}') from None
    return checked.model_dump(mode='json', by_alias=True, exclude_none=True)


@functools.lru_cache(maxsize=None)
def _query_kinds(schema):
    """The wire names of a schema's fields, each with the scalar (int, float,
    bool) its query texts are read as, None for a text."""
    kinds = {}
    for name, field in schema.model_fields.items():
        kind = field.annotation
        while True:
            origin = typing.get_origin(kind)
            if origin is typing.Annotated or origin is list:
                kind = typing.get_args(kind)[0]
            elif origin is typing.Union:
                kind = next(arg for arg in typing.get_args(kind) if arg is not type(None))
            else:
                break
        kinds[field.alias or name] = kind if kind in (int, float, bool) else None
    return kinds


def _query_value(kind, text):
    # A text that does not read as its scalar stays a text, for the schema to
    # refuse.
    if kind is int:
        return int(text) if _INT.fullmatch(text) else text
    if kind is float:
        return float(text) if _FLOAT.fullmatch(text) else text
    if kind is bool:
        return {'true': True, 'false': False}.get(text, text)
    return text


def _zarn_query(args, schema, lists=(), nested=()):
    """A query string as its schema reads it: each known key once (every text
    of a list field), its texts read as the field's scalar, and nested values
    parsed from JSON (a text that is not JSON stays as it is, for the schema
    to reject). Unknown keys are left out."""
    kinds = _query_kinds(schema)
    out = {}
    for key in args:
        if key not in kinds:
            continue
        values = args.getlist(key)
        if key in nested:
            parsed = []
            for text in values:
                try:
                    parsed.append(json.loads(text, parse_constant=_not_json))
                except (ValueError, RecursionError):
                    parsed.append(text)
            values = parsed
        else:
            values = [_query_value(kinds[key], text) for text in values]
        if key in lists:
            out[key] = values
        else:
            out[key] = values[0] if len(values) == 1 else _REPEATED
    return out
