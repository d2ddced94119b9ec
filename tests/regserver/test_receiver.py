"""The makers' registration receiver, natively: reports made by the
program's own report builder go to regserver, directly or through nginx,
into SQLite and into a private PostgreSQL cluster. What is stored must be
what the tests' own decoder (tests/harness/regserver.py) reads from the same
bodies, field by field; each bad request is refused without the marker; a
report id is stored once; a receiver killed amid a run of submissions has
kept every one it answered.
"""
import csv
import datetime
import io
import os
import socket
import sqlite3
import threading

import pytest

from nginx import Nginx
from postgres import PrivateCluster, postgres_available
from receiver import COLUMNS, HOST_BUILD, Receiver, make_reports, post
from regserver import Submission, scramble_settings

SETTINGS = scramble_settings(HOST_BUILD)
SUCCESS = b"RegSuccess"
# Texts that the receiver must keep as they were typed: outside ASCII (the
# program sends them in Windows-1252), with CSV's and HTML's special characters.
FIELDS = [
    dict(first_name="José", last_name="Müller", city="Köln", product="Tidemark Notes", product_version="2.1"),
    dict(first_name='Ann "Annie"', last_name="O'Brien, Jr.", how_found="A friend, then a <b>blog</b> & more",
         product="Tidemark Notes", product_version="2.2", company="Brightwater Labs"),
    dict(first_name="Łukasz", city="Zürich €", email="lz@mail.example", product="Other", product_version="1.0"),
]


@pytest.fixture(scope="module")
def cluster():
    if not postgres_available():
        pytest.skip("the PostgreSQL server's programs are not installed")
    with PrivateCluster() as running:
        yield running


@pytest.fixture(params=["sqlite", "postgresql"])
def database(request, tmp_path):
    """A new database of each kind: its URL."""
    if request.param == "sqlite":
        return "sqlite:" + str(tmp_path / "registrations.db")
    return request.getfixturevalue("cluster").new_database("test_%d" % abs(hash(str(tmp_path))))


def decoded(body):
    submission = Submission(None, body, SETTINGS)
    assert submission.error is None, submission.error
    return submission


def expected_row(body):
    """The columns the tests' own decoder reads from BODY: every record's text
    in Windows-1252, None where the report lacks the record."""
    values = dict(decoded(body).records)
    return {name: values[code].decode("cp1252") if code in values else None for code, name in COLUMNS.items()}


def stored(row):
    return {name: row[name] for name in COLUMNS.values()}


def test_what_is_stored_is_what_the_tests_own_decoder_reads(tmp_path, database):
    bodies = [body for fields in FIELDS for body in make_reports(2, tmp_path, **fields)]
    with Receiver(tmp_path / "receiver", database) as receiver:
        for body in bodies:
            assert receiver.post(body) == (200, b"RegSuccess\r\n")
        rows = receiver.export("json")
    assert [stored(row) for row in rows] == [expected_row(body) for body in bodies]
    assert rows[0]["first_name"] == "José" and rows[4]["first_name"] == "?ukasz"
    assert len({row["report_id"] for row in rows}) == len(bodies)
    for row in rows:
        assert row["sender"] == "127.0.0.1"
        assert datetime.datetime.strptime(row["received_at"], "%Y-%m-%dT%H:%M:%SZ")


def test_each_bad_request_is_refused_without_the_marker(tmp_path, database):
    body = make_reports(1, tmp_path)[0]
    wrong_crc = body[:30] + (b"0" if body[30:31] != b"0" else b"1") + body[31:]
    cut = body[:-4]
    cases = [
        ("wrong CRC", wrong_crc, "POST", "/register", 400),
        ("cut short", cut, "POST", "/register", 400),
        ("not a frame", b"hello", "POST", "/register", 400),
        ("empty", b"", "POST", "/register", 400),
        ("over the limit", b"0" * (64 * 1024 + 1), "POST", "/register", 413),
        ("another path", body, "POST", "/other", 404),
        ("GET at the path", None, "GET", "/register", 405),
        ("PUT at the path", body, "PUT", "/register", 405),
    ]
    with Receiver(tmp_path / "receiver", database) as receiver:
        for what, request_body, method, path, status in cases:
            got_status, reply = receiver.post(request_body, path, method)
            assert got_status == status, what
            assert SUCCESS.lower() not in reply.lower(), what
        assert receiver.export("json") == []
        assert receiver.post(body)[0] == 200
        assert len(receiver.export("json")) == 1


def test_a_report_sent_again_is_answered_and_stored_once(tmp_path, database):
    first, other = make_reports(2, tmp_path, first_name="Jane")
    again = make_reports(1, tmp_path, first_name="Jane", report_id=expected_row(first)["report_id"])[0]
    no_id = make_reports(2, tmp_path, report_id="none")
    with Receiver(tmp_path / "receiver", database) as receiver:
        for body in [first, first, again, other] + no_id:
            assert receiver.post(body) == (200, b"RegSuccess\r\n")
        # At once from eight senders: the unique id, not a look-up, keeps it to one row.
        same = make_reports(1, tmp_path)[0]
        answers = []
        senders = [threading.Thread(target=lambda: answers.append(receiver.post(same))) for _ in range(8)]
        for sender in senders:
            sender.start()
        for sender in senders:
            sender.join()
        assert answers == [(200, b"RegSuccess\r\n")] * 8
        rows = receiver.export("json")
    ids = [row["report_id"] for row in rows]
    assert ids == [expected_row(first)["report_id"], expected_row(other)["report_id"], None, None,
                   expected_row(same)["report_id"]]


def test_two_receivers_share_one_postgresql(tmp_path, cluster):
    url = cluster.new_database("shared")
    bodies = make_reports(40, tmp_path)
    with Receiver(tmp_path / "one", url) as one, Receiver(tmp_path / "two", url) as two:
        answers = []

        def send(receiver):
            for body in bodies:
                answers.append(receiver.post(body))

        senders = [threading.Thread(target=send, args=(receiver,)) for receiver in (one, two)]
        for sender in senders:
            sender.start()
        for sender in senders:
            sender.join()
        assert answers == [(200, b"RegSuccess\r\n")] * 80
    assert cluster.sql("SELECT count(*), count(DISTINCT report_id) FROM registrations", "shared") == [["40", "40"]]
    assert cluster.sql("SELECT version FROM schema_version", "shared") == [["1"]]


def test_while_postgresql_is_down_no_report_is_answered_with_the_marker(tmp_path):
    if not postgres_available():
        pytest.skip("the PostgreSQL server's programs are not installed")
    first, lost, later = make_reports(3, tmp_path)
    with PrivateCluster() as cluster, Receiver(tmp_path / "receiver", cluster.url()) as receiver:
        assert receiver.post(first)[0] == 200
        cluster.halt()
        status, reply = receiver.post(lost)
        assert status == 503 and SUCCESS not in reply
        assert receiver.post(None, "/", "GET")[0] == 503
        cluster.start()
        # The receiver connects again by itself; the user's retry brings the lost report.
        for body in (later, lost):
            assert receiver.post(body) == (200, b"RegSuccess\r\n")
        assert [row["report_id"] for row in receiver.export("json")] == \
            [expected_row(body)["report_id"] for body in (first, later, lost)]
        assert receiver.post(None, "/", "GET")[0] == 200


def test_the_sender_is_nginxs_client_when_it_comes_from_loopback(tmp_path, database):
    body, direct = make_reports(2, tmp_path)
    with Receiver(tmp_path / "receiver", database) as receiver:
        with Nginx(str(tmp_path / "nginx"), proxy_to={"/register": receiver.port}) as web:
            # nginx adds the address it saw behind what the client claimed: the last one counts.
            assert post(web.port, body, headers={"X-Forwarded-For": "198.51.100.7"}) == (200, b"RegSuccess\r\n")
        assert receiver.post(direct, headers={"X-Forwarded-For": "203.0.113.5"})[0] == 200
        rows = receiver.export("json")
    assert [row["sender"] for row in rows] == ["127.0.0.1", "203.0.113.5"]
    assert [row["report_id"] for row in rows] == [expected_row(body)["report_id"], expected_row(direct)["report_id"]]


def test_csv_export_quotes_and_since_filters(tmp_path, database):
    bodies = [make_reports(1, tmp_path, **fields)[0] for fields in FIELDS]
    with Receiver(tmp_path / "receiver", database) as receiver:
        for body in bodies:
            receiver.post(body)
        text = receiver.export("csv")
        today = datetime.datetime.now(datetime.timezone.utc).date()
        later = (today + datetime.timedelta(days=1)).isoformat()
        assert receiver.export("json", since=today.isoformat()) == receiver.export("json")
        assert receiver.export("json", since=later) == []
        assert receiver.export("csv", since=later).splitlines() == text.splitlines()[:1]
    rows = list(csv.DictReader(io.StringIO(text, newline="")))
    assert text.splitlines()[0].split(",")[:3] == ["id", "received_at", "sender"]
    assert [{name: row[name] for name in COLUMNS.values()} for row in rows] == \
        [{name: value or "" for name, value in expected_row(body).items()} for body in bodies]
    assert rows[1]["how_found"] == "A friend, then a <b>blog</b> & more"
    assert '"O\'Brien, Jr."' in text and '"Ann ""Annie"""' in text


def test_the_page_escapes_every_text_and_draws_the_chart(tmp_path, database):
    hostile = dict(first_name="<script>alert(1)</script>", product_version='2.1"><img src=x>',
                   country="A & B")
    bodies = make_reports(2, tmp_path, **hostile) + make_reports(1, tmp_path, product_version="3.0")
    with Receiver(tmp_path / "receiver", database) as receiver:
        for body in bodies:
            receiver.post(body)
        status, page = receiver.post(None, "/", "GET")
    page = page.decode("utf-8")
    assert status == 200
    assert "<script" not in page and "<img" not in page
    assert "&lt;script&gt;alert(1)&lt;/script&gt;" in page
    assert "2.1&quot;&gt;&lt;img src=x&gt;" in page and "A &amp; B" in page
    chart = page[page.index("<svg"):page.index("</svg>")]
    assert chart.count("<rect") == 2 + 2, "a bar for each version of the day and a legend entry each"
    assert ": 2</title>" in chart and ": 1</title>" in chart


def machine_address():
    """An address of this machine that is not loopback (the one its traffic
    to the outside leaves from), or None."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.connect(("192.0.2.1", 9))
        except OSError:
            return None
        address = probe.getsockname()[0]
    return None if address.startswith("127.") or address == "0.0.0.0" else address


def test_the_page_is_shown_to_this_machine_only_whatever_the_listen_address(tmp_path):
    address = machine_address()
    if address is None:
        pytest.skip("this machine has no address but loopback")
    body = make_reports(1, tmp_path)[0]
    with Receiver(tmp_path / "receiver", host="0.0.0.0") as receiver:
        # Reports are taken from anywhere; the list of who sent them is not.
        assert post(receiver.port, body, address=address) == (200, b"RegSuccess\r\n")
        status, page = post(receiver.port, None, "/", "GET", address=address)
        assert (status, page) == (403, b"The registrations are shown to this machine only\r\n")
        status, page = post(receiver.port, None, "/", "GET")
        assert status == 200 and b"<svg" in page


def test_the_schema_is_versioned_and_kept_across_restarts(tmp_path):
    body = make_reports(1, tmp_path)[0]
    path = tmp_path / "receiver" / "registrations.db"
    receiver = Receiver(tmp_path / "receiver")
    receiver.post(body)
    receiver.stop()
    with sqlite3.connect(str(path)) as connection:
        assert connection.execute("SELECT version FROM schema_version").fetchall() == [(1,)]
        assert connection.execute("PRAGMA journal_mode").fetchone() == ("wal",)
        raw, = connection.execute("SELECT raw_report FROM registrations").fetchone()
        assert raw.encode("ascii") == body, "the body is kept as received, to decode again"
        connection.execute("UPDATE schema_version SET version = 2")
    with pytest.raises(RuntimeError):
        Receiver(tmp_path / "newer", "sqlite:" + str(path))
    with sqlite3.connect(str(path)) as connection:
        connection.execute("UPDATE schema_version SET version = 1")
    with Receiver(tmp_path / "again", "sqlite:" + str(path)) as receiver:
        assert len(receiver.export("json")) == 1


def test_a_killed_receiver_keeps_every_report_it_answered(tmp_path, database):
    bodies = make_reports(2000, tmp_path)
    ids = [expected_row(body)["report_id"] for body in bodies]
    answered = set()
    lock = threading.Lock()
    receiver = Receiver(tmp_path / "receiver", database)
    killed = threading.Event()

    def send(share):
        for index in share:
            try:
                status, reply = receiver.post(bodies[index])
            except OSError:
                continue
            if status == 200 and SUCCESS in reply:
                with lock:
                    answered.add(index)
                    if len(answered) >= 600 and not killed.is_set():
                        killed.set()
                        receiver.kill()

    senders = [threading.Thread(target=send, args=(range(n, len(bodies), 8),)) for n in range(8)]
    for sender in senders:
        sender.start()
    for sender in senders:
        sender.join()
    assert killed.is_set() and 600 <= len(answered) < len(bodies)
    receiver.start()
    try:
        rows = receiver.export("json")
        kept = [row["report_id"] for row in rows]
        assert len(kept) == len(set(kept)), "no report stored twice"
        assert {ids[index] for index in answered} <= set(kept)
        # The senders try again; each report ends up stored once.
        for index in range(len(bodies)):
            if index not in answered:
                assert receiver.post(bodies[index]) == (200, b"RegSuccess\r\n")
        assert sorted(row["report_id"] for row in receiver.export("json")) == sorted(ids)
    finally:
        receiver.stop()
