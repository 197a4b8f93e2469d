"""Small services implementing the generated abstract classes.

Each stub records its calls in a shared list, so check.py can see what the
routes handed over. Subclassing the generated ABCs also proves that they
declare exactly these methods: a missing one would make instantiation fail.
"""

import functools
import importlib

from flask import abort, jsonify, request


class ServiceError(Exception):
    def __init__(self, message, status=None, status_code=None):
        super().__init__(message)
        if status is not None:
            self.status = status
        if status_code is not None:
            self.status_code = status_code


def middleware(order, names):
    """Each middleware records its name; one named Auth* also wants a header."""

    def make(name):
        def wrap(view):
            @functools.wraps(view)
            def wrapped(*args, **kwargs):
                order.append(name)
                if name.startswith("Auth") and "Authorization" not in request.headers:
                    return jsonify({"error": "unauthorized"}), 401
                return view(*args, **kwargs)

            return wrapped

        return wrap

    return {n: make(n) for n in names}


def _iface(package, module):
    m = importlib.import_module(f"{package}.interfaces.i_{module}_service")
    return getattr(m, f"I{module[0].upper()}{module[1:]}Service")


USER_ID = "00000000-0000-4000-8000-000000000001"
PRODUCT_ID = "00000000-0000-4000-8000-0000000000aa"
ORDER_ID = "00000000-0000-4000-8000-0000000000bb"


def _user(uid):
    """A whole User as a service holds it: attribute names, no optional
    field. The answer must fit the output schema, so the id is a UUID."""
    return {"id": USER_ID, "email": "a@b.c", "name": "Ann", "role": "user", "status": "active",
            "verified": False, "created_at": "2024-01-01T00:00:00Z"}


def _order(order_id, customer_id, items, status="placed"):
    return {"id": order_id, "created_at": "2024-01-01T00:00:00+02:00", "customer_i_d": customer_id,
            "status": status, "items": items, "totals": {}, "status_history": {},
            "audit_trail": [{"by": "ann"}, {}]}


def scaffold_users(package, calls):
    class Users(_iface(package, "users")):
        def list(self, query):
            calls.append(("list", query))
            return [_user("u1")]

        def get_by_id(self, id):
            calls.append(("get", id))
            if id == "missing":
                raise ServiceError("no user missing", status=404)
            if id == "conflict":
                raise ServiceError("taken", status_code=409)
            if id == "boom":
                raise RuntimeError("boom")
            if id == "abort":
                abort(404)
            return _user(id)

        def update(self, id, input):
            calls.append(("update", id, input))
            return _user(id)

        def delete(self, id):
            calls.append(("delete", id))
            return {"success": True}

    return Users()


def scaffold_auth(package, calls):
    class Auth(_iface(package, "auth")):
        def login(self, input):
            calls.append(("login", input))
            return {"token": "t", "user": _user("u1")}

        def register(self, input):
            calls.append(("register", input))
            return {"token": "t", "user": _user("u2")}

        def me(self):
            return _user("u1")

        def logout(self):
            return {"success": True}

    return Auth()


def rich_services(package, calls):
    class Catalog(_iface(package, "catalog")):
        def list_products(self, query):
            calls.append(("list_products", query))
            return []

        def get_product(self, product_id):
            calls.append(("get_product", product_id))
            if product_id == "missing":
                raise ServiceError("no product missing", status=404)
            return {"id": product_id}

        def create_product(self, input):
            calls.append(("create_product", input))
            return input

        def patch_product(self, product_id, input):
            calls.append(("patch_product", product_id, input))
            return input

        def delete_product(self, product_id):
            calls.append(("delete_product", product_id))

        def category_tree(self, category_id):
            raise ValueError("no tree")

        def product_count(self):
            return 3

        def currencies(self):
            return ["EUR"]

    class Orders(_iface(package, "orders")):
        def list_orders(self, customer_id, query):
            calls.append(("list_orders", customer_id, query))
            return []

        def get_order_item(self, customer_id, order_id, item_index):
            calls.append(("item", customer_id, order_id, item_index))
            return {"product_id": PRODUCT_ID, "quantity": 1, "unit_price": {"amount": 2.5, "currency": "EUR"},
                    "discount": 0.0}

        def place_order(self, customer_id, input):
            calls.append(("place", customer_id, input))
            return _order(ORDER_ID, input["customer_i_d"], input["items"])

        def replace_order(self, customer_id, order_id, input):
            return _order(ORDER_ID, USER_ID, [])

        def cancel_order(self, customer_id, order_id):
            return _order(ORDER_ID, USER_ID, [], status="cancelled")

        def submit_order(self, customer_id, order_id):
            calls.append(("submit", customer_id, order_id))

        def touch_order(self, customer_id, order_id):
            pass

        def mark_seen(self, customer_id, order_id):
            pass

        def order_status(self, customer_id, order_id):
            return "paid"

        def order_note(self, customer_id, order_id):
            return "note"

    class Admin(_iface(package, "admin")):
        def reindex(self):
            return True

        def ping(self):
            return None

        def export_format(self):
            return "csv"

        def purge(self):
            calls.append(("purge",))

    class Internal(_iface(package, "internal")):
        pass

    class Health(_iface(package, "health")):
        pass

    return {"catalog": Catalog(), "orders": Orders(), "admin": Admin(), "internal": Internal(),
            "health": Health()}


def hostile_docs(package, calls):
    class Docs(_iface(package, "docs")):
        def get_by_type(self, type, class_, from_):
            calls.append(("by_type", type, class_, from_))
            return {"class_": class_, "from_": from_, "self": "s", "type": type, "package": "p", "async_": True}

        def quoted(self, input):
            calls.append(("quoted", input))
            return input

    return Docs()
