#!/usr/bin/python3
# A tracker stand-in for the refusal tests: logs every request line it gets, answers "/to?<address>" with a
# redirect there and anything else with an empty announce answer. Prints "ready" once listening.
import http.server
import sys

host, port = sys.argv[1], int(sys.argv[2])


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("request", self.path, flush=True)
        if self.path.startswith("/to?"):
            self.send_response(302)
            self.send_header("Location", self.path[4:])
            self.end_headers()
            return
        body = b"d8:intervali60e5:peers0:e"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer((host, port), Handler)
print("ready", flush=True)
server.serve_forever()
