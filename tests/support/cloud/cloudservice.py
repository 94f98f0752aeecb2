"""What a service of the fake cloud is made of.

A service is a module in services/ that defines SERVICE, a subclass of Service.
The fake cloud makes one instance at start; it answers every request whose path
starts with its prefix and for which no reply was queued.
"""


class Request:
    """One request as the fake cloud received it."""

    def __init__(self, method, target, path, query, headers, body, base_url):
        self.method = method
        # The request target as sent: path and query text.
        self.target = target
        self.path = path
        # (name, value) pairs, decoded, in order; blank values kept.
        self.query = query
        # (name, value) pairs in order.
        self.headers = headers
        self.body = body
        # "https://127.0.0.1:<port>" of the trusted port.
        self.base_url = base_url

    def header(self, name, default=None):
        name = name.lower()
        for key, value in self.headers:
            if key.lower() == name:
                return value
        return default


class Reply:
    def __init__(self, status=200, body=b"", headers=()):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        # "Name: value" lines.
        self.headers = list(headers)


class Service:
    # The service's name: its key in the control port's /state/<name>.
    name = ""
    # Path prefix it answers below, such as "/storage/".
    prefix = ""

    def __init__(self):
        self.state = self.default_state()

    def default_state(self):
        """The state after start and after every reset: a JSON value."""
        return {}

    def reset(self):
        self.state = self.default_state()

    def handle(self, request):
        """A Reply, or None for a path the service does not know (404).

        Runs under the fake cloud's lock, so it may change self.state freely
        but must not block.
        """
        return None
