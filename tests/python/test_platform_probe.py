"""Submodule platform of corvane.hal: the health probe, its forced failures, texts and log lines."""

import gc

import pytest

import corvane.foundation as foundation
import corvane.hal as hal

platform = hal.platform
Component = platform.Component
Platform = platform.Platform
LOG_KEY = "[modules/libkelm-hal/src/Platform]"

HEALTHY_SUMMARY = (
    "Platform probe: OK\n"
    "  - stm32_bridge: ok (mock: ok)\n"
    "  - imu: ok (mock: ok)\n"
    "  - motors: ok (mock: ok)\n")


def options(**fields):
    probe_options = platform.ProbeOptions()
    for name, value in fields.items():
        setattr(probe_options, name, value)
    return probe_options


# ---- Python face ----

def test_submodule_has_its_docstring_and_names_in_registration_order():
    assert platform.__doc__ == "Hardware health-check API"
    assert [name for name in vars(platform) if not name.startswith("_")] == [
        "Component", "STM32_BRIDGE", "IMU", "MOTORS", "ComponentStatus", "ProbeResult", "ProbeOptions",
        "ProbeFailedError", "Platform"]
    assert platform.IMU is Component.IMU
    assert [(member.name, member.value) for member in Component.__members__.values()] == [
        ("STM32_BRIDGE", 0), ("IMU", 1), ("MOTORS", 2)]
    assert issubclass(platform.ProbeFailedError, RuntimeError)


@pytest.mark.parametrize("cls", [platform.ComponentStatus, platform.ProbeResult, platform.Platform])
def test_classes_without_a_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_probe_options_defaults_and_read_write_fields():
    probe_options = platform.ProbeOptions()
    assert (probe_options.stm32_timeout_ms, probe_options.imu_timeout_ms, probe_options.motor_timeout_ms) == (
        1500, 1500, 500)
    assert (probe_options.require_stm32, probe_options.require_imu, probe_options.require_motors) == (
        True, True, False)
    probe_options.motor_timeout_ms = 20
    probe_options.require_motors = True
    assert (probe_options.motor_timeout_ms, probe_options.require_motors) == (20, True)


# ---- Healthy probe ----

def test_default_probe_is_healthy_with_exact_texts():
    result = Platform.probe()
    assert result.ok is True
    assert bool(result) is True
    assert [(status.component, status.ok, status.detail) for status in result.components] == [
        (Component.STM32_BRIDGE, True, "mock: ok"), (Component.IMU, True, "mock: ok"),
        (Component.MOTORS, True, "mock: ok")]
    assert result.failed_components() == []
    assert result.summary() == HEALTHY_SUMMARY
    assert repr(result) == HEALTHY_SUMMARY
    assert [repr(status) for status in result.components] == [
        "<ComponentStatus stm32_bridge ok=True detail='mock: ok'>",
        "<ComponentStatus imu ok=True detail='mock: ok'>",
        "<ComponentStatus motors ok=True detail='mock: ok'>"]


def test_time_outs_change_nothing():
    fast = options(stm32_timeout_ms=0, imu_timeout_ms=-1, motor_timeout_ms=1)
    Platform.set_mock_probe_failure(Component.MOTORS, True)
    assert Platform.probe(fast).summary() == Platform.probe().summary()


def test_result_attributes_are_read_only():
    result = Platform.probe()
    with pytest.raises(AttributeError):
        result.ok = False
    with pytest.raises(AttributeError):
        result.components[0].ok = False


def test_component_entries_keep_their_result_alive():
    statuses = Platform.probe().components
    gc.collect()
    assert [status.detail for status in statuses] == ["mock: ok"] * 3


# ---- Forced failures ----

@pytest.mark.parametrize("component, probe_options, healthy", [
    (Component.MOTORS, {}, True),
    (Component.MOTORS, {"require_motors": True}, False),
    (Component.IMU, {}, False),
    (Component.IMU, {"require_imu": False}, True),
    (Component.STM32_BRIDGE, {}, False),
    (Component.STM32_BRIDGE, {"require_stm32": False}, True),
])
def test_forced_failure_is_unhealthy_only_when_required(component, probe_options, healthy):
    Platform.set_mock_probe_failure(component, True)
    result = Platform.probe(options(**probe_options))

    assert result.ok is healthy
    assert bool(result) is healthy
    failed = result.failed_components()
    assert [(status.component, status.ok, status.detail) for status in failed] == [
        (component, False, "mock: forced failure")]
    assert [status.ok for status in result.components] == [
        member != component for member in Component.__members__.values()]
    lines = result.summary().split("\n")
    assert lines[0] == ("Platform probe: OK" if healthy else "Platform probe: FAILED")
    assert lines[1 + int(component)] == f"  - {component.name.lower()}: FAIL (mock: forced failure)"


def test_failed_status_text_form():
    Platform.set_mock_probe_failure(Component.IMU, True)
    assert repr(Platform.probe().components[1]) == "<ComponentStatus imu ok=False detail='mock: forced failure'>"


def test_forced_failure_can_be_lifted_one_by_one_or_all_at_once():
    Platform.set_mock_probe_failure(Component.IMU, True)
    Platform.set_mock_probe_failure(Component.STM32_BRIDGE, True)
    Platform.set_mock_probe_failure(Component.IMU, False)
    assert [status.ok for status in Platform.probe().components] == [False, True, True]
    Platform.clear_mock_probe_failures()
    assert Platform.probe().summary() == HEALTHY_SUMMARY


@pytest.mark.parametrize("value", [3, 7, 255])
def test_component_outside_the_enumeration_changes_nothing(value):
    Platform.set_mock_probe_failure(Component.IMU, True)
    Platform.set_mock_probe_failure(Component(value), True)
    Platform.set_mock_probe_failure(Component(value), False)
    assert [status.ok for status in Platform.probe().components] == [True, False, True]


# ---- require_healthy ----

def test_require_healthy_raises_the_summary_and_logs_it_at_error(capfd):
    Platform.set_mock_probe_failure(Component.MOTORS, True)
    probe_options = options(require_motors=True)
    summary = Platform.probe(probe_options).summary()
    capfd.readouterr()

    with pytest.raises(platform.ProbeFailedError) as raised:
        Platform.require_healthy(probe_options)
    assert str(raised.value) == summary
    assert summary.startswith("Platform probe: FAILED\n")
    err = capfd.readouterr().err
    assert f"[error] {LOG_KEY} [Platform] probe failed:\n{summary}" in err


def test_require_healthy_with_a_failure_not_required_logs_ok_at_info(capfd):
    Platform.set_mock_probe_failure(Component.MOTORS, True)
    capfd.readouterr()
    assert Platform.require_healthy() is None
    err = capfd.readouterr().err
    assert f"[info] {LOG_KEY} [Platform] probe ok (3 components)" in err
    assert "probe failed" not in err


def test_require_healthy_log_lines_follow_the_platform_file_threshold(capfd):
    foundation.set_file_level("Platform", foundation.Level.off)
    Platform.require_healthy()
    Platform.set_mock_probe_failure(Component.IMU, True)
    with pytest.raises(platform.ProbeFailedError):
        Platform.require_healthy()
    assert "[Platform] probe" not in capfd.readouterr().err
