"""
Python bindings for libkelm-quillet
"""
from __future__ import annotations
import corvane.hal
__all__: list[str] = ['ETSensor']
class ETSensor(corvane.hal.AnalogSensor):
    def __init__(self, port: int) -> None:
        ...
    def raw(self) -> int:
        ...
