/*
 * Fits the line engine to a job's line: Ask hands each request to the engine and gives back its
 * outcome and frame, and FollowRate moves the port to a new rate and keeps the rate the line ended
 * at.
 */
#include "EngineJobLine.h"

#include "LineEngine.h"

EngineJobLine::EngineJobLine(LineEngine& engine, int com, int rate)
    : engine_(engine), com_(com), rate_(rate) {}

void EngineJobLine::Ask(const ModbusRequest& request, Answered done) {
    engine_.Start(request, [done = std::move(done)](const LineAnswer& answer) {
        done(answer.outcome, answer.frame);
    });
}

void EngineJobLine::FollowRate(int newRate, std::function<void(RateFollow)> done) {
    // Kept before the engine runs, as the callback sets rate_ back to it: going from 9600 to 19200
    // with StillAtOldRate leaves 9600, and any other result keeps 19200.
    const int oldRate = rate_;
    engine_.FollowRate(com_, newRate, oldRate,
                       [this, newRate, oldRate, done = std::move(done)](RateFollow how) {
                           // The line is left open where the module answered.
                           rate_ = how == RateFollow::StillAtOldRate ? oldRate : newRate;
                           done(how);
                       });
}
