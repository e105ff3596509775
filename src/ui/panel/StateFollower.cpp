/*
 * Holds the out-of-line constructor and destructor of the view models' common base.
 */
#include "ui/panel/StateFollower.h"

StateFollower::StateFollower(QObject* parent) : QObject(parent) {}

StateFollower::~StateFollower() = default;
