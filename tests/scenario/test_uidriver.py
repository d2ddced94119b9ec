"""The UI driver against formapp.exe, a window with one control of each kind."""

import pytest

from winebed import DriverFailed

FORM = "Driver Form"


def start_form(bed, tmp_path):
    result = tmp_path / "form.txt"
    return bed.start(bed.program("formapp.exe"), bed.win_path(str(result))), result


def record_of(transcript, index):
    """The INDEX-th window record of a transcript: its window line and control lines."""
    starts = [i for i, line in enumerate(transcript) if line.startswith("window ")]
    begin = starts[index]
    end = begin + 1
    while end < len(transcript) and transcript[end].startswith("  "):
        end += 1
    return transcript[begin:end]


def test_driver_reads_fills_and_presses_a_form(bed, tmp_path):
    form, result = start_form(bed, tmp_path)
    transcript = bed.drive(["wait:" + FORM, "type:101=John \"Q\" Smith", "tick:102",
                            "select:103=13 to 17", "move:15,25", "wait:" + FORM, "press:Done",
                            "exit:formapp.exe"])

    assert record_of(transcript, 0) == [
        'window "Driver Form"',
        '  text "Name:" id=100',
        '  edit "" id=101',
        '  check "I &agree" id=102 checked=0',
        '  combo "" id=103 selected=-1 count=3',
        '  progress "" id=104 pos=40',
        '  button "&Done" id=105',
        '  button "Never" id=106 disabled',
    ]
    assert "move 15,25 at 15,25" in transcript
    after = record_of(transcript, 1)
    assert '  edit "John \\"Q\\" Smith" id=101' in after
    assert '  check "I &agree" id=102 checked=1' in after
    assert '  combo "13 to 17" id=103 selected=1 count=3' in after
    assert transcript[-2:] == ['press "Done"', 'exit "formapp.exe" 7']
    assert form.wait(30) == 7
    assert result.read_text().splitlines() == [
        'name=John "Q" Smith', "agree=1", "age=13 to 17", "changes=1"]


# (steps, exit code of the driver, a line its transcript must hold)
FAILURES = [
    (["wait:No Such Window"], 2, 'seen "Driver Form"'),
    (["gone:" + FORM], 2, 'timeout gone "Driver Form"'),
    (["absent:%s:1" % FORM], 1, 'error absent: "Driver Form" appeared'),
    (["wait:" + FORM, "press:Missing"], 1, 'error press: no button "Missing"'),
    (["wait:" + FORM, "select:103=Over 99"], 1, 'error select: no entry "Over 99" in 103'),
    (["wait:" + FORM, "tick:999"], 1, "error tick: no control 999"),
    (["wait:" + FORM, "next:" + FORM], 2, 'timeout next "Driver Form"'),
    (["wait:" + FORM, "hidden:"], 2, "timeout hidden"),
    (["hidden:"], 1, "error hidden: no current window"),
    (["type:101=x"], 1, "error type: no current window"),
    (["close:"], 1, "error close: no current window"),
    (["wait:" + FORM, "move:15"], 1, "error move: expected X,Y"),
    (["jump:1"], 1, 'error unknown step "jump:1"'),
]


@pytest.mark.parametrize("steps,code,line", FAILURES, ids=[f[0][-1] for f in FAILURES])
def test_driver_reports_failed_steps(bed, tmp_path, steps, code, line):
    start_form(bed, tmp_path)
    bed.drive(["wait:" + FORM])  # the form is up before the step under test
    with pytest.raises(DriverFailed) as failure:
        bed.drive(steps, timeout=1)
    message = str(failure.value)
    assert message.startswith("UI driver ended with %d:" % code)
    assert line in message.splitlines()


def test_waits_that_succeed_record_their_step(bed, tmp_path):
    form, _ = start_form(bed, tmp_path)
    assert bed.drive(["absent:No Such Window:0.3", "sleep:10"]) == [
        'absent "No Such Window"', "sleep 10"]
    assert bed.drive(["find:" + FORM]) == ['found "Driver Form"']
    transcript = bed.drive(["wait:" + FORM, "press:Done", "gone:" + FORM, "exit:formapp.exe"])
    assert transcript[-2:] == ['gone "Driver Form"', 'exit "formapp.exe" 7']
    assert bed.wait_processes("formapp.exe") == []
    assert form.wait(30) == 7


def test_close_ends_the_window_from_its_system_menu(bed, tmp_path):
    form, _ = start_form(bed, tmp_path)
    transcript = bed.drive(["wait:" + FORM, "close:", "gone:" + FORM, "exit:formapp.exe"])
    assert transcript[-3:] == ["close", 'gone "Driver Form"', 'exit "formapp.exe" 7']
    assert form.wait(30) == 7
