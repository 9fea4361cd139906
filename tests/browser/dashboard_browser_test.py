#!/usr/bin/env python3
"""The line's dashboard in headless Chromium, served by TesvarCmd serve under
Wine from a fresh copy of the station folder with known records.

    dashboard_browser_test.py STATION_DIR SHOTS_DIR WORK_DIR

Checks the tiles' figures, the drawn chart, a chip programmed by TesvarCmd
while the page is open appearing without a reload, and the Simplified
Chinese page's texts; then, in line mode, a line server halted and resumed
while the page is open. Screenshots go to SHOTS_DIR.
"""
import datetime
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import time
import unittest
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.support.ui import WebDriverWait

STATION_DIR, SHOTS_DIR, WORK_DIR = sys.argv[1:4]
del sys.argv[1:4]
PROFILE_KEY = r"HKCU\Software\Local AppWizard-Generated Applications\Tesvar\Tesvar"
WAIT_S = 60
PG_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linemode", "pg-server.sh")


def wait_until(browser, condition):
    # A live update may replace an element between finding it and reading
    # it: the condition is looked at again at the next poll.
    return WebDriverWait(browser, WAIT_S, ignored_exceptions=(StaleElementReferenceException,)).until(condition)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def set_ini(path, section, key, value, encoding):
    """Sets one key of an INI file in place, as the station's files are kept."""
    with open(path, encoding=encoding, newline="") as f:
        text = f.read()
    newline = "\r\n" if "\r\n" in text else "\n"
    lines = text.split(newline)
    start = lines.index("[%s]" % section)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    for i in range(start + 1, end):
        if lines[i].split("=", 1)[0].strip().lower() == key.lower():
            lines[i] = "%s=%s" % (key, value)
            break
    else:
        lines.insert(start + 1, "%s=%s" % (key, value))
    with open(path, "w", encoding=encoding, newline="") as f:
        f.write(newline.join(lines))


def ini_text(path, section, key, encoding):
    """One key's text in a section of an INI file, as the station reads it."""
    with open(path, encoding=encoding) as f:
        lines = f.read().splitlines()
    start = lines.index("[%s]" % section)
    for line in lines[start + 1:]:
        if line.startswith("["):
            break
        if line.split("=", 1)[0].strip().lower() == key.lower():
            return line.split("=", 1)[1]
    raise AssertionError("%s has no %s in [%s]" % (path, key, section))


def utc_text(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (moment.microsecond // 1000)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_cmd(station, *args):
    return subprocess.run(["wine", os.path.join(station, "TesvarCmd.exe"), *args], capture_output=True,
                          timeout=120)


def set_language(name):
    subprocess.run(["wine", "reg", "add", PROFILE_KEY, "/v", "CurrentLanguage", "/t", "REG_SZ", "/d", name, "/f"],
                   capture_output=True, check=True, timeout=60)


class Server:
    def __init__(self, station, *arguments, headers=None):
        self.port = free_port()
        self.url = "http://127.0.0.1:%d/" % self.port
        self.log = open(os.path.join(WORK_DIR, "serve-%d.log" % self.port), "wb")
        self.process = subprocess.Popen(
            ["wine", os.path.join(station, "TesvarCmd.exe"), "serve", "--listen", "127.0.0.1:%d" % self.port,
             *arguments], stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                urllib.request.urlopen(urllib.request.Request(self.url + "figures", headers=headers or {}),
                                       timeout=5).read()
                return
            except (urllib.error.URLError, ConnectionError, OSError):
                time.sleep(0.3)
        self.stop()
        with open(self.log.name, "rb") as log:
            raise AssertionError("TesvarCmd serve did not answer: %r" % log.read())

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def setUpModule():
    cls = DashboardInBrowser
    cls.station = os.path.join(WORK_DIR, "dashboard-station")
    shutil.rmtree(cls.station, ignore_errors=True)
    shutil.copytree(STATION_DIR, cls.station)
    cls.database = os.path.join(cls.station, "records.db")
    set_ini(os.path.join(cls.station, "Setting.ini"), "Production", "Database", wine_path(cls.database),
            "utf-16")
    sim = os.path.join(cls.station, "ZSystem", "SimWorld.ini")
    set_ini(sim, "Brevant", "Writers", "Bench1", "utf-8")
    for action in ("Action.DownloadFile", "Action.DownloadSmartProgrammingSettings",
                   "Action.ExecuteSmartProgramming"):
        set_ini(sim, action, "DelayMs", "0", "utf-8")
    set_language("English")
    # The station makes its records file; the known records go in beside it.
    made = run_cmd(cls.station, "records", "summary")
    assert made.returncode == 0, made.stderr
    fill_records(cls)
    os.makedirs(SHOTS_DIR, exist_ok=True)
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1000",
                     "--lang=en-US"):
        options.add_argument(argument)
    options.binary_location = "/usr/bin/chromium"
    cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def tearDownModule():
    DashboardInBrowser.browser.quit()


def fill_records(cls):
    now = datetime.datetime.now(datetime.timezone.utc)
    cls.filled_at = now
    cls.runs = runs = [  # computer, station id, writer, minutes ago, serial, outcome
        ("BENCH-A", "aaaa", "A" * 40, 9, 1, ("ok", 0, "")),
        ("BENCH-A", "aaaa", "A" * 40, 7, 2, ("failed", 0x12014, "Chip not found")),
        ("BENCH-A", "aaaa", "A" * 40, 5, 3, ("ok", 0, "")),
        ("BENCH-A", "aaaa", "A" * 40, 1, 4, ("ok", 0, "")),
        ("BENCH-B", "bbbb", "B" * 40, 12, 10, ("ok", 0, "")),
        ("BENCH-B", "bbbb", "B" * 40, 11, 11, ("failed", 0x12014, "Chip not found")),
    ]
    db = sqlite3.connect(cls.database)
    for computer, station_id, writer, ago, serial, (result, error, message) in runs:
        db.execute(
            "INSERT INTO runs (time_utc, computer, user_name, version, project, mcu, package, writer_name,"
            " writer_kind, writer_port, writer_identity, code, serial, serial_text, serial_format, station_id,"
            " fingerprint, result, error, message, downloaded, duration_ms)"
            " VALUES (?, ?, 'operator', '1.1.0', 'Line.wqf', 'QN47M2208', 'QFN32', 'Writer ' || ?, 1, 'USB1',"
            " ?, '00000000000000AB', ?, ?, 1, ?, 'FP-' || ?, ?, ?, ?, 1, 500)",
            (utc_text(now - datetime.timedelta(minutes=ago)), computer, computer[-1], writer, serial,
             str(serial), station_id, computer, result, error, message))
    db.execute("INSERT INTO audit_events (time_utc, computer, user_name, folder, station_id, engineer, event,"
               " old_value, new_value) VALUES (?, 'BENCH-A', 'operator', 'C:\\Tesvar\\Line 1', 'aaaa', 0,"
               " 'project_opened', '', 'Line.wqf')", (utc_text(now - datetime.timedelta(minutes=30)),))
    db.commit()
    db.close()


def local_day_start():
    return datetime.datetime.now().astimezone().replace(hour=0, minute=0, second=0, microsecond=0)


def expected_today(cls):
    """Each computer's good and failed chips of the local day: the known
    records lie in the last 12 minutes, which may begin before midnight."""
    day_start = local_day_start()
    today = {}
    for computer, _, _, ago, _, (result, _, _) in cls.runs:
        good, failed = today.get(computer, (0, 0))
        if cls.filled_at - datetime.timedelta(minutes=ago) >= day_start:
            good, failed = (good + 1, failed) if result == "ok" else (good, failed + 1)
        today[computer] = (good, failed)
    return today


def yield_text(good, failed):
    return "–" if good + failed == 0 else "%.1f %%" % (100.0 * good / (good + failed))


class DashboardInBrowser(unittest.TestCase):
    def figure(self, computer, name):
        return self.browser.find_element(
            By.CSS_SELECTOR, '.tile[data-computer="%s"] [data-figure="%s"]' % (computer, name)).text

    def wait_for_tiles(self, count):
        wait_until(
            self.browser,
            lambda b: len(b.find_elements(By.CSS_SELECTOR, ".tile")) >= count)

    def test_english_page_tiles_chart_and_a_new_chip_without_reload(self):
        server = Server(self.station)
        try:
            self.browser.get(server.url)
            self.wait_for_tiles(2)
            self.assertEqual(self.browser.title, "Production line")
            # 3 good and 1 failed on BENCH-A, 1 and 1 on BENCH-B, unless some lie before local midnight.
            per_hour = {"BENCH-A": "4", "BENCH-B": "2"}
            today = expected_today(self)
            for computer, (good, failed) in today.items():
                self.assertEqual(
                    (self.figure(computer, "good"), self.figure(computer, "failed"), self.figure(computer, "yield"),
                     self.figure(computer, "perHour")),
                    (str(good), str(failed), yield_text(good, failed), per_hour[computer]), computer)
            tile_a = self.browser.find_element(By.CSS_SELECTOR, '.tile[data-computer="BENCH-A"]')
            self.assertIn("running", tile_a.get_attribute("class"))
            self.assertIn("C:\\Tesvar\\Line 1", tile_a.text)
            tile_b = self.browser.find_element(By.CSS_SELECTOR, '.tile[data-computer="BENCH-B"]')
            self.assertIn("idle", tile_b.get_attribute("class"))
            self.assertEqual(charted(self.browser, "#chart"), [4, 2])
            self.assertEqual(charted(self.browser, '.tile[data-computer="BENCH-B"] .spark canvas'), [1, 1])
            self.assertIn("Version 1.1.0 · Product fingerprint FP-BENCH-A", tile_a.text)
            failures = self.browser.find_element(By.ID, "failures").text
            failed_today = sum(failed for _, failed in today.values())
            if failed_today:
                self.assertIn("12014 Chip not found %d" % failed_today, failures)
                self.assertEqual(chart_labels(self.browser, "#failuresChart"), ["12014 Chip not found"])
                self.assertEqual(charted(self.browser, "#failuresChart"), [0, failed_today])
            else:
                self.assertNotIn("12014", failures)
            # Serial numbers 1, 3, 4 and 10 programmed, 2 and 11 failed: the lowest, highest, used and the gaps.
            # The writers' chart: each writer's good and failed chips of the day.
            self.assertEqual(sum(charted(self.browser, "#writersChart")), sum(map(sum, today.values())))
            # The audit trail's latest events, newest first.
            audit = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                     for tr in self.browser.find_elements(By.CSS_SELECTOR, "#audit tr")][1:]
            self.assertIn(["BENCH-A · C:\\Tesvar\\Line 1", "operator", "", "project_opened", "", "Line.wqf"],
                          [row[1:] for row in audit])
            serials = self.browser.find_element(By.ID, "serials").text
            self.assertIn("00000000000000AB 1 10 4 2: 2, 11", serials)
            tile_b_site = self.browser.find_element(By.CSS_SELECTOR, '.tile[data-computer="BENCH-B"] .site').text
            self.assertEqual(tile_b_site, "Writer B · USB1")
            self.assertEqual(len(self.browser.find_elements(By.CSS_SELECTOR, '.tile[data-computer="BENCH-B"] .folder')),
                             0)
            today = local_day_start().strftime("%Y-%m-%d")
            self.assertEqual(self.browser.find_element(By.ID, "reportLink").get_attribute("href"),
                             server.url + "report?from=%s&to=%s" % (today, today))
            self.browser.save_screenshot(os.path.join(SHOTS_DIR, "dashboard_en.png"))

            self.browser.execute_script("window.stillThisPage = true;")
            before = sum(charted(self.browser, "#chart"))
            self.assertEqual(before, 6)
            programmed = run_cmd(self.station, "program", "--count", "1")
            self.assertEqual(programmed.returncode, 0, programmed.stderr)
            self.wait_for_tiles(3)
            new_tile = [t for t in self.browser.find_elements(By.CSS_SELECTOR, ".tile")
                        if t.get_attribute("data-computer") not in ("BENCH-A", "BENCH-B")]
            self.assertEqual(len(new_tile), 1)
            computer = new_tile[0].get_attribute("data-computer")
            wait_until(self.browser, lambda b: self.figure(computer, "good") == "1")
            self.assertIn("running", new_tile[0].get_attribute("class"))
            self.assertEqual(charted(self.browser, '.tile[data-computer="%s"] .spark canvas' % computer), [1, 0])
            # TesvarCmd recorded its version and the product's fingerprint with the chip.
            self.assertRegex(new_tile[0].find_element(By.CSS_SELECTOR, ".product").text,
                             r"^Version \d+\.\d+\.\d+ · Product fingerprint \S+$")
            self.assertTrue(self.browser.execute_script("return window.stillThisPage === true;"))
            self.assertEqual(sum(charted(self.browser, "#chart")), before + 1)
            self.browser.save_screenshot(os.path.join(SHOTS_DIR, "dashboard_en_new_chip.png"))
            self.browser.execute_script("document.getElementById('failures').scrollIntoView();")
            self.browser.save_screenshot(os.path.join(SHOTS_DIR, "dashboard_en_failures_and_audit.png"))
        finally:
            server.stop()

    def test_simplified_chinese_page(self):
        set_language("Simplified Chinese")
        server = Server(self.station)
        try:
            self.browser.get(server.url)
            self.wait_for_tiles(2)
            self.assertEqual(self.browser.title, "生产线")
            self.assertEqual(self.browser.find_element(By.TAG_NAME, "html").get_attribute("lang"), "zh-Hans")
            self.assertEqual(self.browser.find_element(By.ID, "serialsTitle").text, "各厂商代码已用序列号")
            self.assertEqual(self.browser.find_element(By.ID, "auditTitle").text, "最近的更改（审计记录）")
            # The charts' legends speak the page's language too.
            self.assertEqual(self.browser.execute_script(
                "return Chart.getChart(document.querySelector('#chart')).data.datasets.map(d => d.label);"),
                ["良品", ini_text(os.path.join(self.station, "Setting.ini"), "Simplified Chinese", "IDS_DASH_FAILED",
                                  "utf-16")])
            self.assertIn("运行中", self.browser.find_element(By.CSS_SELECTOR, '.tile[data-computer="BENCH-A"]').text)
            self.browser.save_screenshot(os.path.join(SHOTS_DIR, "dashboard_zh_hans.png"))
            # The page's lot report speaks the profile's language too.
            status, body = fetch(server.url + "report?from=" + local_day_start().strftime("%Y-%m-%d"))
            self.assertEqual(status, 200)
            title = ini_text(os.path.join(self.station, "Setting.ini"), "Simplified Chinese", "IDS_LOT_TITLE", "utf-16")
            self.assertIn('<html lang="zh-Hans">', body.decode())
            self.assertIn("<h1>%s</h1>" % title, body.decode())
            report = os.path.join(WORK_DIR, "lot_zh_hans.html")
            with open(report, "wb") as f:
                f.write(body)
            self.browser.get("file://" + report)
            self.browser.save_screenshot(os.path.join(SHOTS_DIR, "lot_report_zh_hans.png"))
        finally:
            server.stop()
            set_language("English")


class LotReport(unittest.TestCase):
    def test_report_of_today_prints_to_pdf_and_comes_from_the_dashboard(self):
        station = DashboardInBrowser.station
        today = local_day_start().strftime("%Y-%m-%d")
        report = os.path.join(WORK_DIR, "lot.html")
        written = run_cmd(station, "records", "report", "--from", today, "--code", "AB", wine_path(report))
        self.assertEqual(written.returncode, 0, written.stderr)
        with open(report, encoding="utf-8") as f:
            html = f.read()
        good = sum(g for g, _ in expected_today(DashboardInBrowser).values())
        failed = sum(f for _, f in expected_today(DashboardInBrowser).values())
        self.assertIn('<dd id="good">%d</dd>' % good, html)
        self.assertIn('<dd id="failed">%d</dd>' % failed, html)
        self.assertIn("Every time in this report is UTC.", html)
        self.assertNotIn("<script", html)

        pdf = os.path.join(WORK_DIR, "lot.pdf")
        if os.path.exists(pdf):
            os.remove(pdf)
        printed = subprocess.run(["/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                  "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + report],
                                 capture_output=True, timeout=120)
        self.assertTrue(os.path.exists(pdf), printed.stderr)
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        pages = int(next(line.split()[-1] for line in info.splitlines() if line.startswith("Pages:")))
        self.assertGreaterEqual(pages, 1)
        subprocess.run(["pdftoppm", "-png", "-r", "60", pdf, os.path.join(SHOTS_DIR, "lot_report_page")], check=True)

        server = Server(station)
        try:
            # Every code: the chip TesvarCmd programmed while the page was open counts too, as a good one.
            status, body = fetch(server.url + "report?from=" + today)
            self.assertEqual(status, 200)
            self.assertIn(b'<dd id="failed">%d</dd>' % failed, body)
            status, body = fetch(server.url + "report.csv?from=" + today)
            self.assertEqual(status, 200)
            self.assertTrue(body.startswith(b"\xef\xbb\xbftime_utc,"), body[:40])
            self.assertEqual(fetch(server.url + "report?from=" + today + "&to=2000-01-01")[0], 400)
            # Over the shipped LotReportMaxDays of 92: refused with its text, and the page says so at once.
            too_wide = "A lot report covers at most 92 local days; pick fewer days."
            for path in ("report", "report.csv"):
                status, body = fetch(server.url + path + "?from=2000-01-01&to=" + today)
                self.assertEqual(status, 422, path)
                self.assertEqual(body.decode("utf-8").strip(), too_wide)
            browser = DashboardInBrowser.browser
            browser.get(server.url)
            browser.execute_script(
                "const f = document.getElementById('reportFrom'); f.value = '2000-01-01';"
                "f.dispatchEvent(new Event('change'));")
            self.assertEqual(browser.find_element(By.ID, "reportTooWide").text, too_wide)
            self.assertFalse(browser.find_element(By.ID, "reportLink").is_displayed())
        finally:
            server.stop()


def charted(browser, canvas):
    """The good and failed chips a chart of the page draws, from the
    charting library's own data."""
    return browser.execute_script(
        "const chart = Chart.getChart(document.querySelector(arguments[0]));"
        "return chart.data.datasets.map(d => d.data.reduce((sum, n) => sum + n, 0));", canvas)


def chart_labels(browser, canvas):
    return browser.execute_script("return Chart.getChart(document.querySelector(arguments[0])).data.labels;", canvas)


def fetch(url, headers=None, method="GET", with_headers=False):
    """Status and body of one request (and its headers); a refusal is an
    answer too."""
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers or {}, method=method),
                                    timeout=30) as reply:
            answer = reply.status, reply.read(), reply.headers
    except urllib.error.HTTPError as refused:
        answer = refused.code, refused.read(), refused.headers
    return answer if with_headers else answer[:2]


def record_count(database):
    db = sqlite3.connect(database)
    try:
        return db.execute("SELECT count(*), max(id) FROM runs").fetchone()
    finally:
        db.close()


class GuardedServer(unittest.TestCase):
    TOKEN = "Line-7_dashboard.token"

    @classmethod
    def setUpClass(cls):
        cls.station = DashboardInBrowser.station
        cls.token_file = os.path.join(cls.station, "token.txt")
        with open(cls.token_file, "w") as f:
            f.write(cls.TOKEN + "\n")

    def test_token_needed_for_every_request_and_bad_queries_refused(self):
        bearer = {"Authorization": "Bearer " + self.TOKEN}
        server = Server(self.station, "--token-file", self.token_file, headers=bearer)
        try:
            for path in ("", "figures", "figures?token=wrong-token-of-twenty", "nothing"):
                status, body = fetch(server.url + path)
                self.assertEqual((status, body), (401, b"401 Unauthorized\n"), path)
            status, body = fetch(server.url + "figures", {"Authorization": "Bearer " + self.TOKEN[:-1]})
            self.assertEqual(status, 401)
            status, body = fetch(server.url + "figures", bearer)
            self.assertEqual(status, 200)
            self.assertIn(b'"computer":"BENCH-A"', body)
            self.assertNotIn(self.TOKEN.encode(), body)
            records_before = record_count(DashboardInBrowser.database)
            bad = ["figures?day=2024-01-01'%20OR%20'1'='1", "figures?day=1;DELETE%20FROM%20runs;--",
                   "figures?station=%22%27%3B", "figures?day=" + "9" * 5000, "figures?day=%C3%28",
                   "figures?day=%ff%fe%fd", "?id=1%20UNION%20SELECT%20*%20FROM%20runs"]
            for path in bad:
                status, body = fetch(server.url + path, bearer)
                self.assertEqual(status, 400, path[:60])
                self.assertTrue(body.startswith(b"400 Bad request"), body)
            self.assertEqual(fetch(server.url + "figures", bearer, method="POST")[0], 405)
            self.assertEqual(record_count(DashboardInBrowser.database), records_before)

            # A link with the token: the page sets its cookie, drops the token from the address and polls.
            browser = DashboardInBrowser.browser
            browser.delete_all_cookies()
            browser.get(server.url + "?token=" + self.TOKEN)
            wait_until(browser, lambda b: len(b.find_elements(By.CSS_SELECTOR, ".tile")) >= 2)
            self.assertEqual(browser.current_url, server.url)
            self.assertNotIn(self.TOKEN, browser.page_source)
            browser.save_screenshot(os.path.join(SHOTS_DIR, "dashboard_with_token.png"))
            browser.delete_all_cookies()
        finally:
            server.stop()

    def test_set_up_failures_end_with_exit_code_3_and_say_why(self):
        files = {"missing": None, "empty": "", "short": "fifteen-chars15\n", "spaces": "a token with spaces in it\n",
                 "one character": "a" * 16 + "\n", "a run repeated": "Line-7" * 5 + "\n",
                 "binary": "\x00\xff" * 40}
        for name, content in files.items():
            path = os.path.join(self.station, "token-%s.txt" % name)
            if content is not None:
                with open(path, "wb") as f:
                    f.write(content.encode("latin-1"))
            served = run_cmd(self.station, "serve", "--listen", "127.0.0.1:%d" % free_port(), "--token-file", path)
            self.assertEqual(served.returncode, 3, name)
            self.assertIn(b"token file", served.stderr, name)
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            served = run_cmd(self.station, "serve", "--listen", "127.0.0.1:%d" % port)
        self.assertEqual(served.returncode, 3)
        self.assertIn(b"Cannot listen on 127.0.0.1:%d" % port, served.stderr)
        setting = os.path.join(self.station, "Setting.ini")
        set_ini(setting, "Production", "Database", wine_path(os.path.join(self.station, "ZSystem")), "utf-16")
        try:
            served = run_cmd(self.station, "serve", "--listen", "127.0.0.1:%d" % free_port())
        finally:
            set_ini(setting, "Production", "Database", wine_path(DashboardInBrowser.database), "utf-16")
        self.assertEqual(served.returncode, 3)
        self.assertIn(b"The production records cannot be opened", served.stderr)


class OwnNamesOnly(unittest.TestCase):
    """Without a token the dashboard answers only this computer's names: a
    page of another site whose name now points at 127.0.0.1 (DNS rebinding)
    sends that name, and gets no figures."""

    def test_a_rebound_name_gets_no_figures(self):
        station = DashboardInBrowser.station
        server = Server(station)
        try:
            port = server.port
            cases = [("127.0.0.1:%d" % port, 200), ("localhost:%d" % port, 200), ("[::1]:%d" % port, 200),
                     ("rebind.example:%d" % port, 421), ("rebind.example", 421), ("127.0.0.1", 421),
                     ("127.0.0.1:%d" % (port + 1), 421), ("localhost.rebind.example:%d" % port, 421),
                     ("a" * 4000 + ":%d" % port, 421), ("", 421)]
            for host, status in cases:
                for path in ("figures", "", "dashboard.js", "report?from=2024-05-01"):
                    got, body = fetch(server.url + path, {"Host": host})
                    self.assertEqual(got, status, (host[:40], path))
                    if status != 200:
                        self.assertNotIn(b"BENCH-A", body)
                        self.assertTrue(body.startswith(b"421 "), body[:60])
            # A Host too long for the server's header limit: refused as well.
            got, body = fetch(server.url + "figures", {"Host": "a" * 10000})
            self.assertEqual(got, 400)
            self.assertNotIn(b"BENCH-A", body)
        finally:
            server.stop()

    def test_more_names_from_the_setting(self):
        station = DashboardInBrowser.station
        setting = os.path.join(station, "Setting.ini")
        set_ini(setting, "Production", "DashboardHosts", "line1.factory.example, dash", "utf-16")
        try:
            server = Server(station)
            try:
                for host, status in (("line1.factory.example:%d" % server.port, 200),
                                     ("DASH:%d" % server.port, 200), ("rebind.example:%d" % server.port, 421)):
                    got, body = fetch(server.url + "figures", {"Host": host})
                    self.assertEqual(got, status, host)
            finally:
                server.stop()
        finally:
            set_ini(setting, "Production", "DashboardHosts", "", "utf-16")

    def test_the_page_runs_no_inline_script(self):
        server = Server(DashboardInBrowser.station)
        try:
            status, body, headers = fetch(server.url, with_headers=True)
            self.assertEqual(status, 200)
            policy = headers["Content-Security-Policy"]
            self.assertIn("script-src 'self';", policy)
            self.assertNotIn("unsafe-inline'; connect", policy.split("script-src", 1)[1][:40])
            self.assertEqual(re.findall(rb"<script[^>]*>", body),
                             [b'<script src="/chart.js">', b'<script src="/dashboard.js">'])
        finally:
            server.stop()


class NewToken(unittest.TestCase):
    def test_a_new_token_is_random_serves_and_is_never_written_over_a_file(self):
        station = DashboardInBrowser.station
        tokens = []
        for name in ("new-token-1.txt", "new-token-2.txt"):
            path = os.path.join(station, name)
            if os.path.exists(path):
                os.remove(path)
            made = run_cmd(station, "serve", "--new-token", wine_path(path))
            self.assertEqual(made.returncode, 0, made.stderr)
            self.assertIn(b"readable by this Windows user only", made.stderr)
            with open(path, "rb") as f:
                content = f.read()
            self.assertRegex(content, rb"^[A-Za-z0-9_-]{43}\r\n$")
            # Wine keeps a file's DACL as its Unix mode: an entry for everyone would
            # give the others' bits (the owner's entry gives the user's and the
            # group's, which Wine takes for the user's own).
            self.assertEqual(os.stat(path).st_mode & 0o007, 0, oct(os.stat(path).st_mode))
            tokens.append(content.strip().decode())
        self.assertNotEqual(tokens[0], tokens[1])

        again = run_cmd(station, "serve", "--new-token", wine_path(os.path.join(station, "new-token-1.txt")))
        self.assertEqual(again.returncode, 3)
        self.assertIn(b"already exists", again.stderr)
        with open(os.path.join(station, "new-token-1.txt"), "rb") as f:
            self.assertEqual(f.read().strip().decode(), tokens[0])

        bearer = {"Authorization": "Bearer " + tokens[0]}
        server = Server(station, "--token-file", os.path.join(station, "new-token-1.txt"), headers=bearer)
        try:
            self.assertEqual(fetch(server.url + "figures", bearer)[0], 200)
            self.assertEqual(fetch(server.url + "figures", {"Authorization": "Bearer " + tokens[1]})[0], 401)
        finally:
            server.stop()


def line_server(command, folder):
    subprocess.run(["bash", PG_SERVER, command, folder], check=True, capture_output=True, timeout=180)


class LineServerDashboard(unittest.TestCase):
    """The dashboard of a line server (line mode) through a server stop."""

    @classmethod
    def setUpClass(cls):
        cls.pg = os.path.join(WORK_DIR, "line-pg")
        line_server("start", cls.pg)
        try:
            cls.station = os.path.join(WORK_DIR, "line-station")
            shutil.rmtree(cls.station, ignore_errors=True)
            shutil.copytree(DashboardInBrowser.station, cls.station)
            with open(os.path.join(cls.pg, "owner.txt")) as f:
                connection = f.read().strip()
            cls.setting = os.path.join(cls.station, "Setting.ini")
            set_ini(cls.setting, "Production", "Database", connection, "utf-16")
            programmed = run_cmd(cls.station, "program", "--count", "2")
            assert programmed.returncode == 0, programmed.stderr
        except BaseException:
            line_server("stop", cls.pg)
            raise

    @classmethod
    def tearDownClass(cls):
        line_server("stop", cls.pg)

    def test_page_keeps_its_figures_while_the_server_is_halted_and_goes_on_when_it_is_back(self):
        language = "Simplified Chinese"
        offline_text = ini_text(self.setting, language, "IDS_DASH_OFFLINE", "utf-16")
        set_language(language)
        server = Server(self.station)
        browser = DashboardInBrowser.browser
        try:
            browser.get(server.url)
            per_hour = '.tile [data-figure="perHour"]'
            wait_until(
                browser,
                lambda b: [e.text for e in b.find_elements(By.CSS_SELECTOR, per_hour)] == ["2"])
            offline = browser.find_element(By.ID, "offline")
            self.assertFalse(offline.is_displayed())
            # Good chips only: the failures' table says it has none.
            self.assertEqual(browser.find_element(By.CSS_SELECTOR, "#failures td.none").text,
                             ini_text(self.setting, language, "IDS_DASH_NONE", "utf-16"))
            browser.execute_script("window.stillThisPage = true;")
            # What no poll changes within the hour: the chips of the last hour, the serial numbers, the chart.
            shown = lambda: ([e.text for e in browser.find_elements(By.CSS_SELECTOR, per_hour)],
                             browser.find_element(By.ID, "serials").text, sum(charted(browser, "#chart")))
            before = shown()
            self.assertEqual(before[2], 2)

            line_server("halt", self.pg)
            wait_until(browser, lambda b: offline.is_displayed())
            self.assertEqual(offline.text, offline_text)
            self.assertEqual(shown(), before)
            self.assertTrue(browser.find_element(By.ID, "status").text)
            browser.save_screenshot(os.path.join(SHOTS_DIR, "dashboard_line_server_halted.png"))

            line_server("resume", self.pg)
            programmed = run_cmd(self.station, "program", "--count", "1")
            self.assertEqual(programmed.returncode, 0, programmed.stderr)
            wait_until(
                browser,
                lambda b: [e.text for e in b.find_elements(By.CSS_SELECTOR, per_hour)] == ["3"])
            self.assertFalse(offline.is_displayed())
            self.assertEqual(sum(charted(browser, "#chart")), 3)
            self.assertTrue(browser.execute_script("return window.stillThisPage === true;"))
            browser.save_screenshot(os.path.join(SHOTS_DIR, "dashboard_line_server_back.png"))
        finally:
            server.stop()
            set_language("English")


if __name__ == "__main__":
    unittest.main(verbosity=2)
