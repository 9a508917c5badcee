#pragma once
// Suggest: a Gaussian-process model of the stars over the explore space,
// and the next batch's frames where it expects the most improvement. The
// model has a constant mean and a Matérn 5/2 kernel with a length scale per
// dimension, fitted by the marginal likelihood; the frames are chosen one
// by one among candidates drawn from the engine's generator, each further
// one penalised near those already chosen, so a batch spreads over the
// promising places instead of piling onto one.

#include "core/batch/variation_engine.h"
#include "core/explore/explore_space.h"
#include "core/explore/proposal.h"

#include <Eigen/Dense>
#include <vector>

class PreferenceModel {
public:
    // How far the length scales are searched. Coarse, for Suggest: the
    // shared scale, then each dimension's halved or doubled once. Fine, for
    // reading the scales themselves: each dimension's moved on by 2, then
    // by √2, while the likelihood grows.
    enum class Search { Coarse, Fine };

    // `points` (each coordinate 0 to 1) and their stars; at least one.
    PreferenceModel(const std::vector<std::vector<double>>& points, const std::vector<double>& stars,
                    Search search = Search::Coarse);

    // How far, in scaled units, the stars stay alike along each dimension:
    // short where they depend on it, long where they hardly do.
    const Eigen::VectorXd& lengthScales() const { return mLengthScales; }

    // The predicted stars and their standard deviation at each column of
    // `candidates` (one row per dimension).
    void predict(const Eigen::MatrixXd& candidates, Eigen::VectorXd& mean, Eigen::VectorXd& deviation) const;

    // The most stars observed.
    double best() const { return mBest; }

private:
    Eigen::MatrixXd covariance(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b,
                               const Eigen::VectorXd& lengthScales) const;
    // The log marginal likelihood of the data under `lengthScales`; the
    // factorisation and weights it leaves are the model's when it is kept.
    double fit(const Eigen::VectorXd& lengthScales);

    Eigen::MatrixXd mPoints;   // one column per observation
    Eigen::VectorXd mTargets;  // standardised stars
    double mOffset = 0;
    double mScale = 1;
    double mBest = 0;
    Eigen::VectorXd mLengthScales;
    Eigen::LLT<Eigen::MatrixXd> mFactor;
    Eigen::VectorXd mWeights;
};

// The expected improvement over `best` of a prediction (mean, deviation).
double expectedImprovement(double mean, double deviation, double best);

// `frames` new frames from `seen` (at least one observation), drawing the
// candidates from `generator`. The variation numbers are those of the best
// frames in turn (the most stars, the latest first among equals).
Proposal suggestProposal(const ExploreSpace& space, const std::vector<Observation>& seen, int32_t frames,
                         const RandomGenerator& generator);
