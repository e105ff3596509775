/*
 * Only construction and destruction; following and publishing are the header's templates.
 */
#include "ui/panel/PartFollower.h"

PartFollower::PartFollower(QObject* parent) : QObject(parent) {}

PartFollower::~PartFollower() = default;
