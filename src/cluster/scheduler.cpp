#include "cluster/scheduler.h"

#include "cluster/slurm_scheduler.h"

std::unique_ptr<Scheduler> schedulerFor(RenderOn renderOn)
{
    switch (renderOn) {
    case RenderOn::Slurm: return std::make_unique<SlurmScheduler>();
    case RenderOn::ThisComputer: break;
    }
    return nullptr;
}

std::unique_ptr<Scheduler> schedulerNamed(const QString& name)
{
    if (name == QLatin1String("slurm"))
        return std::make_unique<SlurmScheduler>();
    return nullptr;
}
