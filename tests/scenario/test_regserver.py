"""Registering the example product through the makers' own receiver: the
program under Wine posts to nginx, which passes the report to regserver
(built natively, build/host/bin), which stores it in SQLite or in a private
PostgreSQL cluster. The stored row must hold what the user typed, "José"
sent in the prefix's legacy code page (Windows-1252) and read back right; the
same report sent again stays one row; a report with a wrong CRC is refused
with 400 and stores nothing; the CSV export lists the row.
"""
import csv
import io
import re
import socket
import sqlite3

import pytest

from nginx import Nginx
from postgres import PrivateCluster, postgres_available
from product import Product
from receiver import Receiver, post
from test_register import SERVER_PATH, THANKS, TITLE, register, registration_script, shown
from test_utf8 import form_with_first_name

TYPED = {"first_name": "José", "last_name": "Doe", "address": "12 Harbour Road", "city": "Port Ellen",
         "state": "Islay", "country": "Scotland", "zip": "PA42 7AX", "email": "jane.doe@mail.example",
         "phone": "555-010-0199", "how_found": "A friend at the harbour", "age": "30 to 34"}
PRODUCT = {"company": "Brightwater Labs", "product": "Tidemark Notes", "product_version": "2.1",
           "record_text": "Tidemark Notes 2.1", "mode": "Standalone", "program": "v1.53 (Release)",
           "news_answer": "No", "sender": "127.0.0.1"}


@pytest.fixture(params=["sqlite", "postgresql"])
def store(request, tmp_path):
    """(database URL, a function giving the stored raw reports) of each kind."""
    if request.param == "sqlite":
        path = str(tmp_path / "registrations.db")

        def raw_reports():
            with sqlite3.connect(path) as connection:
                return [row[0].encode("ascii") for row in connection.execute("SELECT raw_report FROM registrations")]

        yield "sqlite:" + path, raw_reports
        return
    if not postgres_available():
        pytest.skip("the PostgreSQL server's programs are not installed")
    with PrivateCluster() as cluster:
        yield cluster.url(), lambda: [row[0].encode("ascii")
                                      for row in cluster.sql("SELECT raw_report FROM registrations")]


def test_a_registration_through_nginx_is_stored_as_typed(bed, tmp_path, store):
    url, raw_reports = store
    with Receiver(tmp_path / "receiver", url, path=SERVER_PATH) as receiver, \
            Nginx(str(tmp_path / "nginx"), proxy_to={SERVER_PATH: receiver.port}) as web:
        Product(bed).install(registration_script(tmp_path, web.url(SERVER_PATH)))
        transcript = register(bed, form_with_first_name("Jos\u00e9") + ["next:" + TITLE, "press:OK"])
        assert shown(transcript)[-1] == THANKS

        row, = receiver.export("json")
        assert {name: row[name] for name in TYPED} == TYPED
        assert {name: row[name] for name in PRODUCT} == PRODUCT
        assert row["host_name"] == socket.gethostname()
        assert row["windows_version"].startswith("Microsoft Windows NT ")
        assert re.fullmatch(r"[0-9A-F]{32}", row["report_id"])

        # The same report again (as a retry brings it): answered, not stored twice.
        body, = raw_reports()
        assert post(web.port, body, SERVER_PATH) == (200, b"RegSuccess\r\n")
        # A report whose CRC does not match its text: refused, nothing stored.
        wrong = body[:30] + (b"0" if body[30:31] != b"0" else b"1") + body[31:]
        status, reply = post(web.port, wrong, SERVER_PATH)
        assert status == 400 and b"RegSuccess" not in reply
        assert [r["report_id"] for r in receiver.export("json")] == [row["report_id"]]

        rows = list(csv.DictReader(io.StringIO(receiver.export("csv"), newline="")))
        assert [(r["first_name"], r["last_name"], r["report_id"]) for r in rows] == \
            [("José", "Doe", row["report_id"])]
        assert [request[2] for request in web.requests()] == [200, 200, 400]
