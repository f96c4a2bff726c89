#pragma once

#include "JobLine.h"

class LineEngine;

// A job's line straight on the line engine, each request finished the
// moment its answer is whole: qx57ctl's.
class EngineJobLine : public JobLine {
public:
    // The engine's port is open as COMn at `rate`.
    EngineJobLine(LineEngine& engine, int com, int rate);

    void Ask(const ModbusRequest& request, Answered done) override;
    void FollowRate(int newRate, std::function<void(RateFollow)> done) override;
    int LineRate() const override { return rate_; }

private:
    LineEngine& engine_;
    int com_;
    int rate_;
};
