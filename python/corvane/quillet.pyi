"""
Python bindings for libkelm-quillet
"""
from __future__ import annotations
import corvane.hal
import typing
__all__: list[str] = ['ETSensor']
class ETSensor(corvane.hal.AnalogSensor):
    def __init__(self, port: int) -> None:
        ...
    def __reduce_ex__(self, protocol: typing.Any) -> typing.Any:
        ...
    def raw(self) -> int:
        ...
