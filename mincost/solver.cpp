// Cost-scaling minimum-cost flow with push-relabel refinement, global price
// updates, arc suspension (price_out / price_in) and price refinement.
//
// Costs are multiplied by n so that epsilon stays a whole number; epsilon
// starts at n * max_cost and is divided (rounding up) by the scale factor
// after each phase. Each phase makes the flow epsilon-optimal, either by a
// refine (first-in first-out discharges) or by price_refine, which looks for
// prices under which the current flow already is. At epsilon = 1 the flow is
// optimal for the input costs.
#include "mincost/mincost.hpp"

#include "common/errors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace flowlink::mincost {

namespace {

constexpr std::int32_t NONE = -1;  // no node: end of a list, no parent
// Scaled costs must stay whole numbers in a double.
constexpr double EXACT_LIMIT = 9007199254740992.0;  // 2^53
// First amount tried when cancelling a cycle of admissible arcs.
constexpr std::int64_t CYCLE_AMOUNT = 1000000000;

[[noreturn]] void invalid_arc()
{
    throw BadInput("min-cost solver: an arc of the network has no valid head or reverse");
}

[[noreturn]] void infeasible(int code)
{
    throw Infeasible(code, "the flow amount cannot be routed through the network.");
}

}  // namespace

MinCostSolver::MinCostSolver(MinCostNetwork& network, double scale_factor)
    : network_(network), scale_factor_(scale_factor)
{
}

double MinCostSolver::solve()
{
    prepare();
    next_epsilon();
    for (;;) {
        ticks_.check();
        refine();
        price_out();
        if (epsilon_ <= epsilon_floor_) break;
        next_epsilon();
        if (!price_refine()) continue;
        // The flow is epsilon-optimal without a refine; keep dividing while
        // price refinement succeeds and no suspended arc turned admissible.
        bool finished = false;
        for (;;) {
            if (price_in() > 0) break;
            if (epsilon_ <= epsilon_floor_) {
                finished = true;
                break;
            }
            next_epsilon();
            if (!price_refine()) break;
        }
        if (finished) break;
    }
    return finish();
}

// ---------------------------------------------------------------- helpers

double MinCostSolver::reduced_cost(Node tail, Arc a) const noexcept
{
    return arcs_[a].cost + price_[tail] - price_[arcs_[a].head];
}

// An arc outside the tail's range (a current arc left at the end of an
// empty active range) is never admissible.
bool MinCostSolver::admissible(Node tail, Arc a) const noexcept
{
    return a >= nodes_[tail].first_arc && a < arcs_end(tail) && arcs_[a].residual > 0 &&
           reduced_cost(tail, a) < 0;
}

void MinCostSolver::push(Node tail, Arc a, std::int64_t d) noexcept
{
    SolverArc& arc = arcs_[a];
    excess_[tail] -= d;
    excess_[arc.head] += d;
    arc.residual -= static_cast<std::int32_t>(d);
    arcs_[reverse_[a]].residual += static_cast<std::int32_t>(d);
}

// Exchanges two arc records in place, keeping every reverse pairing and the
// capacities entries with their records.
void MinCostSolver::exchange(Arc a, Arc b) noexcept
{
    std::swap(arcs_[a], arcs_[b]);
    if (reverse_[a] != b) {
        std::swap(reverse_[a], reverse_[b]);
        reverse_[reverse_[a]] = a;
        reverse_[reverse_[b]] = b;
    }
    std::swap(capacities_[a], capacities_[b]);
    std::swap(pair_[a], pair_[b]);
}

// Moves the suspended arc at a of node i to the boundary and makes it active.
void MinCostSolver::restore(Node i, Arc a) noexcept
{
    const Arc boundary = --nodes_[i].first_active;
    if (a != boundary) exchange(a, boundary);
}

void MinCostSolver::append(Node i) noexcept
{
    if (queue_tail_ == NONE) {
        queue_head_ = i;
    } else {
        nodes_[queue_tail_].queue_next = i;
    }
    nodes_[i].queue_next = NONE;
    queue_tail_ = i;
}

MinCostSolver::Node MinCostSolver::take_first() noexcept
{
    const Node i = queue_head_;
    queue_head_ = nodes_[i].queue_next;
    if (queue_head_ == NONE) queue_tail_ = NONE;
    nodes_[i].queue_next = end_node_;
    return i;
}

void MinCostSolver::clear_queue() noexcept
{
    for (Node i = queue_head_; i != NONE;) {
        const Node next = nodes_[i].queue_next;
        nodes_[i].queue_next = end_node_;
        i = next;
    }
    queue_head_ = queue_tail_ = NONE;
}

// Buckets are stacks: insert at the head, take from the head.
void MinCostSolver::bucket_insert(Node i, std::int32_t b) noexcept
{
    nodes_[i].bucket_next = buckets_[b];
    nodes_[buckets_[b]].bucket_prev = i;
    buckets_[b] = i;
}

void MinCostSolver::bucket_remove(Node i, std::int32_t b) noexcept
{
    SolverNode& node = nodes_[i];
    if (buckets_[b] == i) {
        buckets_[b] = node.bucket_next;
    } else {
        nodes_[node.bucket_prev].bucket_next = node.bucket_next;
        nodes_[node.bucket_next].bucket_prev = node.bucket_prev;
    }
}

// ---------------------------------------------------------------- phases

void MinCostSolver::prepare()
{
    MinCostNetwork& net = network_;
    if (!(scale_factor_ >= 2) || !std::isfinite(scale_factor_)) {
        throw BadInput("min-cost solver: the scale factor must be a finite number of at least 2");
    }
    if (static_cast<double>(net.n) * net.max_cost >= EXACT_LIMIT) {
        throw BadInput("min-cost solver: the node count times the largest cost reaches 2^53");
    }
    if (net.n <= 0 || net.m < 0 || net.nodes.size() < static_cast<std::size_t>(net.n) + 1 ||
        net.arcs.size() < 2 * static_cast<std::size_t>(net.m) ||
        net.capacities.size() < 2 * static_cast<std::size_t>(net.m)) {
        throw BadInput("min-cost solver: the network's arrays do not match its counts");
    }
    // Ranks and node references are 32-bit: the bucket array must fit.
    const double bucket_size = static_cast<double>(net.n) * scale_factor_ + 2;
    if (bucket_size > static_cast<double>(std::numeric_limits<std::int32_t>::max())) throw std::bad_alloc();

    // Arc records are numbered in 32 bits (a network past that would take
    // more than 64 GiB).
    if (2 * net.m > std::numeric_limits<Arc>::max()) throw std::bad_alloc();

    n_ = net.n;
    arc_slots_ = static_cast<Arc>(2 * net.m);
    end_node_ = n_;
    queue_placeholder_ = n_ + 1;
    bucket_end_ = n_ + 2;

    // The network's arcs of node i are first_active(i) up to the next
    // node's, the last range ending at the arc count.
    const auto range_end = [&](Node i) {
        return i + 1 == n_ ? std::int64_t{arc_slots_} : net.nodes[static_cast<std::size_t>(i) + 1].first_active;
    };
    for (Node i = 0; i < n_; ++i) {
        const std::int64_t first = net.nodes[static_cast<std::size_t>(i)].first_active;
        if (first < 0 || first > range_end(i)) {
            throw BadInput("min-cost solver: the arc ranges of the network are not ordered");
        }
    }
    // Heads and reverses in range, and reverses paired; the pairing is
    // checked on the solver's compact copy of the reverses, which a random
    // lookup finds in cache far more often than the network's records.
    ticks_.check();
    reverses_.resize(static_cast<std::size_t>(arc_slots_));
    for (Arc a = 0; a < arc_slots_; ++a) {
        const CostArc& arc = net.arcs[static_cast<std::size_t>(a)];
        if (arc.head < 0 || arc.head >= n_ || arc.reverse < 0 || arc.reverse >= arc_slots_) invalid_arc();
        reverses_[static_cast<std::size_t>(a)] = static_cast<Arc>(arc.reverse);
    }
    for (Arc a = 0; a < arc_slots_; ++a) {
        if (reverses_[static_cast<std::size_t>(reverses_[static_cast<std::size_t>(a)])] != a) invalid_arc();
    }

    // The solver's own arrays; records n + 1 and n + 2 are its placeholders.
    ticks_.check();
    const auto node_count = static_cast<std::size_t>(n_) + 3;
    node_records_.assign(node_count, SolverNode{0, 0, 0, 0, 0, 0, 0});
    prices_.assign(node_count, 0.0);
    ranks_.assign(node_count, 0);
    states_.assign(node_count, SearchState::unvisited);
    excesses_.assign(node_count, 0);
    for (Node i = 0; i <= n_; ++i) {
        const CostNode& in = net.nodes[static_cast<std::size_t>(i)];
        const Arc first = i == n_ ? arc_slots_ : static_cast<Arc>(in.first_active);
        node_records_[static_cast<std::size_t>(i)] =
            SolverNode{first, first, first, end_node_, in.bucket_next, in.bucket_prev, first};
        ranks_[static_cast<std::size_t>(i)] = in.rank;
        states_[static_cast<std::size_t>(i)] = static_cast<SearchState>(in.scan_state);
        excesses_[static_cast<std::size_t>(i)] = in.excess;
    }
    ticks_.check();
    arc_records_.resize(static_cast<std::size_t>(arc_slots_));
    for (Arc a = 0; a < arc_slots_; ++a) {
        const CostArc& in = net.arcs[static_cast<std::size_t>(a)];
        arc_records_[static_cast<std::size_t>(a)] = SolverArc{in.cost, in.residual, in.head};
    }
    nodes_ = node_records_.data();
    arcs_ = arc_records_.data();
    reverse_ = reverses_.data();
    price_ = prices_.data();
    rank_ = ranks_.data();
    state_ = states_.data();
    excess_ = excesses_.data();
    capacities_ = net.capacities.data();
    nodes_[queue_placeholder_].queue_next = end_node_;

    // An arc and its reverse: residuals with a constant sum, opposite costs.
    ticks_.check();
    pair_residuals_.resize(static_cast<std::size_t>(arc_slots_));
    pair_ = pair_residuals_.data();
    for (Arc a = 0; a < arc_slots_; ++a) {
        const SolverArc& back = arcs_[reverse_[a]];
        if (back.cost != -arcs_[a].cost) {
            throw BadInput("min-cost solver: an arc's reverse does not have the opposite cost");
        }
        pair_[a] = static_cast<std::int32_t>(std::int64_t{arcs_[a].residual} + back.residual);
    }

    // With all prices 0 the negative-cost arcs are the ones that violate
    // epsilon-optimality for every epsilon.
    ticks_.check();
    for (Node i = 0; i < n_; ++i) {
        for (Arc a = nodes_[i].first_arc; a < arcs_end(i); ++a) {
            if (arcs_[a].cost < 0 && arcs_[a].residual > 0) push(i, a, arcs_[a].residual);
        }
    }

    epsilon_floor_ = 1.00001;
    cost_scale_ = n_;
    for (Arc a = 0; a < arc_slots_; ++a) arcs_[a].cost *= cost_scale_;

    bucket_count_ = static_cast<std::int32_t>(bucket_size);
    buckets_.assign(static_cast<std::size_t>(bucket_count_), bucket_end_);

    epsilon_ = cost_scale_ * net.max_cost;
    if (epsilon_ < 1) epsilon_ = 1;

    price_floor_ = -1e30;
    cut_off_factor_ = 1.5 * std::pow(static_cast<double>(n_), 0.44);
    if (cut_off_factor_ <= 12) cut_off_factor_ = 12;

    pass_ = 0;
    price_in_wanted_ = false;
    update_failed_ = false;
    bad_price_in_count_ = 0;
    cut_off_raises_ = 0;
    cut_off_ = cut_on_ = 0;
    total_excess_ = 0;
    active_count_ = 0;
    relabels_since_update_ = 0;
    price_in_interval_ = 2;
    updates_since_price_in_ = 0;
    queue_head_ = queue_tail_ = NONE;
    pull_back_limit_ = n_;
}

bool MinCostSolver::next_epsilon()
{
    if (epsilon_ <= epsilon_floor_) return true;
    epsilon_ = std::ceil(epsilon_ / scale_factor_);
    cut_off_ = cut_off_factor_ * epsilon_;
    cut_on_ = 0.8 * cut_off_;
    return false;
}

// Makes the current flow epsilon-optimal; prices only decrease.
void MinCostSolver::refine()
{
    total_excess_ = 0;
    ++pass_;
    relabels_since_update_ = 0;
    active_count_ = 0;
    clear_queue();
    price_in_interval_ = 2;
    updates_since_price_in_ = 0;

    for (Node i = 0; i < n_; ++i) {
        SolverNode& node = nodes_[i];
        node.current_arc = node.first_active;
        if (excess_[i] > 0) {
            ++active_count_;
            total_excess_ += static_cast<double>(excess_[i]);
            append(i);
        }
    }
    if (total_excess_ <= 0) return;

    for (;;) {
        ticks_.tick();
        if (queue_head_ == NONE) {
            if (pass_ <= 1) return;
            price_in();
            if (queue_head_ == NONE) return;
        }
        const Node i = take_first();
        if (excess_[i] <= 0) continue;
        discharge(i);

        if (static_cast<double>(relabels_since_update_) <= 0.4 * n_ + 30.0 * active_count_ && !price_in_wanted_) {
            continue;
        }
        // A discharge along a self-loop may have queued i already.
        if (excess_[i] > 0 && nodes_[i].queue_next == end_node_) append(i);
        if (price_in_wanted_ && pass_ > 1) {
            updates_since_price_in_ = 0;
            price_in();
            price_in_wanted_ = false;
        }
        price_update();
        while (update_failed_) {
            // In the first pass nothing is suspended: the excess has nowhere to go.
            if (pass_ == 1) infeasible(2);
            if (bad_price_in_count_ + cut_off_raises_ == 0) {
                cut_off_factor_ = std::pow(static_cast<double>(n_), 0.75);
                if (cut_off_factor_ <= 12) cut_off_factor_ = 12;
            } else {
                cut_off_factor_ *= 4;
            }
            update_failed_ = false;
            cut_off_ = cut_off_factor_ * epsilon_;
            ++cut_off_raises_;
            updates_since_price_in_ = 0;
            cut_on_ = 0.8 * cut_off_;
            price_in();
            price_update();
        }
        relabels_since_update_ = 0;
        if (pass_ <= 1) continue;
        if (updates_since_price_in_ <= price_in_interval_) {
            ++updates_since_price_in_;
            continue;
        }
        updates_since_price_in_ = 0;
        price_in();
    }
}

void MinCostSolver::discharge(Node i)
{
    Arc a = nodes_[i].current_arc;
    if (!admissible(i, a)) {
        relabel(i);
        a = nodes_[i].current_arc;
    }
    std::int32_t pull_backs = 0;
    for (;;) {
        // A node left with an empty active range has no arc to work on; nor
        // has one whose current arc is a self-loop (kept there only when
        // relabel found nothing but suspended arcs).
        if (a < nodes_[i].first_arc || a >= arcs_end(i) || arcs_[a].head == i) return;
        SolverNode& node = nodes_[i];
        const Node j = arcs_[a].head;
        SolverNode& next = nodes_[j];
        if (excess_[j] < 0) {
            const std::int64_t deficit = -excess_[j];
            const std::int64_t d = std::min<std::int64_t>(excess_[i], arcs_[a].residual);
            push(i, a, d);
            if (excess_[j] < 0) {
                total_excess_ -= static_cast<double>(d);
            } else {
                total_excess_ -= static_cast<double>(deficit);
                if (excess_[j] > 0) {
                    ++active_count_;
                    relabel(j);
                    append(j);
                }
            }
        } else if (admissible(j, next.current_arc) || relabel(j)) {
            const std::int64_t d = std::min<std::int64_t>(excess_[i], arcs_[a].residual);
            if (excess_[j] == 0) ++active_count_;
            push(i, a, d);
            if (next.queue_next == end_node_) append(j);
        } else {
            // relabel(j) lowered j's price: a is no longer admissible, and j
            // hands back what it can.
            const Arc back = reverse_[a];
            const std::int64_t d = std::min<std::int64_t>(excess_[j], arcs_[back].residual);
            if (d > 0) {
                push(j, back, d);
                if (excess_[j] == 0) --active_count_;
            }
            if (pull_backs >= pull_back_limit_) {
                price_in_wanted_ = true;
                return;
            }
            ++pull_backs;
        }
        if (excess_[i] <= 0) {
            --active_count_;
            node.current_arc = a;
            return;
        }
        if (price_in_wanted_) {
            node.current_arc = a;
            return;
        }
        relabel(i);
        a = nodes_[i].current_arc;
    }
}

bool MinCostSolver::relabel(Node i)
{
    SolverNode& node = nodes_[i];
    const Arc end = arcs_end(i);
    const Arc current = node.current_arc;
    double max = price_floor_;
    Arc best = NONE;
    // Returns true when a is admissible; the first such arc in scan order
    // wins. A self-loop's reduced cost does not depend on the price: it is
    // never a reason to relabel, and pushing along it would undo the
    // saturation of a negative one.
    const auto examine = [&](Arc a) {
        if (arcs_[a].residual <= 0 || arcs_[a].head == i) return false;
        const double v = price_[arcs_[a].head] - arcs_[a].cost;
        if (v > max) {
            max = v;
            if (price_[i] < v) {
                node.current_arc = a;
                return true;
            }
            best = a;
        }
        return false;
    };
    for (Arc a = current + 1; a < end; ++a) {
        if (examine(a)) return true;
    }
    for (Arc a = node.first_active; a <= current && a < end; ++a) {
        if (examine(a)) return true;
    }
    if (max != price_floor_) {
        node.current_arc = best;
        price_[i] = max - epsilon_;
        ++relabels_since_update_;
        return false;
    }
    if (node.first_arc != node.first_active) {
        price_in_wanted_ = true;
        ++relabels_since_update_;
        return false;
    }
    if (excess_[i] == 0) {
        price_[i] = price_floor_;
        ++relabels_since_update_;
        return false;
    }
    infeasible(pass_ == 1 ? 2 : 6);
}

// Global price update: reduced-cost distances from the deficit nodes, in
// buckets of epsilon steps, until all excess is reached; every node is
// lowered by its distance, the nodes not reached by the last one.
void MinCostSolver::price_update()
{
    if (total_excess_ < 0.5) return;
    for (Node i = 0; i < n_; ++i) {
        if (excess_[i] < 0) {
            bucket_insert(i, 0);
            rank_[i] = 0;
        } else {
            rank_[i] = bucket_count_;
        }
    }
    double remaining = total_excess_;
    std::int32_t b = 0;
    bool reached = false;
    for (; b < bucket_count_; ++b) {
        while (buckets_[b] != bucket_end_) {
            ticks_.tick();
            const Node i = buckets_[b];
            buckets_[b] = nodes_[i].bucket_next;
            scan_node(i);
            if (excess_[i] > 0) {
                remaining -= static_cast<double>(excess_[i]);
                if (remaining <= 0) {
                    reached = true;
                    break;
                }
            }
        }
        if (reached || remaining <= 0) break;
    }
    const std::int32_t b_stop = b;
    if (remaining > 0.5) update_failed_ = true;
    for (Node i = 0; i < n_; ++i) {
        if (rank_[i] < 0) continue;
        if (rank_[i] < bucket_count_) bucket_remove(i, rank_[i]);
        if (price_[i] > price_floor_) price_[i] -= b_stop * epsilon_;
    }
}

void MinCostSolver::scan_node(Node i)
{
    const std::int32_t r = rank_[i];
    for (Arc a = nodes_[i].first_active; a < arcs_end(i); ++a) {
        const Node j = arcs_[a].head;
        const Arc back = reverse_[a];
        std::int32_t& next_rank = rank_[j];
        // The reverse's residual and cost, without reading its record.
        if (pair_[a] - arcs_[a].residual <= 0 || next_rank <= r) continue;
        const double dr = price_[j] - arcs_[a].cost - price_[i];
        std::int64_t k = r;
        if (dr >= 0) {
            const double steps = dr / epsilon_;
            k = steps < bucket_count_ ? r + 1 + static_cast<std::int64_t>(steps) : bucket_count_;
        }
        if (k < next_rank) {
            const std::int32_t old_rank = next_rank;
            next_rank = static_cast<std::int32_t>(k);
            nodes_[j].current_arc = back;
            if (old_rank < bucket_count_) bucket_remove(j, old_rank);
            bucket_insert(j, next_rank);
        }
    }
    rank_[i] = -1;
    price_[i] -= r * epsilon_;
}

double MinCostSolver::finish()
{
    double total = 0;
    for (Arc p = 0; p < arc_slots_; ++p) {
        const double c = arcs_[p].cost / cost_scale_;
        const std::int64_t flow = std::int64_t{capacities_[p]} - arcs_[p].residual;
        if (capacities_[p] > 0 && flow != 0) total += static_cast<double>(flow) * c;
        arcs_[p].cost = c;
    }
    for (Node i = 0; i < n_; ++i) {
        price_[i] /= cost_scale_;
        // Suspension ends with the solve: ranges start at first_arc again.
        nodes_[i].first_active = nodes_[i].first_arc;
    }
    // The result goes back into the network.
    MinCostNetwork& net = network_;
    for (Arc p = 0; p < arc_slots_; ++p) {
        CostArc& out = net.arcs[static_cast<std::size_t>(p)];
        out.residual = arcs_[p].residual;
        out.cost = arcs_[p].cost;
        out.head = arcs_[p].head;
        out.reverse = reverse_[p];
    }
    for (Node i = 0; i <= n_; ++i) {
        CostNode& out = net.nodes[static_cast<std::size_t>(i)];
        const SolverNode& node = nodes_[i];
        out.first_active = node.first_active;
        out.current_arc = node.current_arc;
        out.first_arc = node.first_arc;
        out.excess = excess_[i];
        out.price = price_[i];
        out.queue_next = node.queue_next;
        out.bucket_next = node.bucket_next;
        out.bucket_prev = node.bucket_prev;
        out.rank = rank_[i];
        out.scan_state = static_cast<std::int32_t>(state_[i]);
    }
    buckets_ = {};
    node_records_ = {};
    arc_records_ = {};
    reverses_ = {};
    pair_residuals_ = {};
    prices_ = {};
    ranks_ = {};
    states_ = {};
    excesses_ = {};
    nodes_ = nullptr;
    arcs_ = nullptr;
    reverse_ = nullptr;
    pair_ = nullptr;
    price_ = nullptr;
    rank_ = nullptr;
    state_ = nullptr;
    excess_ = nullptr;
    return total;
}

// ---------------------------------------------------------------- heuristics

void MinCostSolver::raise_cut_off()
{
    if (bad_price_in_count_ + cut_off_raises_ == 0) {
        cut_off_factor_ = std::pow(static_cast<double>(n_), 0.75);
        if (cut_off_factor_ <= 12) cut_off_factor_ = 12;
    } else {
        cut_off_factor_ *= 4;
    }
    cut_off_ = cut_off_factor_ * epsilon_;
    cut_on_ = 0.8 * cut_off_;
}

// Suspends the arcs whose reduced cost is too far from zero for the coming
// refines to use them; moves no flow and no price.
void MinCostSolver::price_out()
{
    for (Node i = 0; i < n_; ++i) {
        for (Arc a = nodes_[i].first_active; a < arcs_end(i); ++a) {
            const double rc = reduced_cost(i, a);
            const bool suspend = (rc > cut_off_ && pair_[a] - arcs_[a].residual <= 0) ||
                                 (rc < -cut_off_ && arcs_[a].residual <= 0);
            if (!suspend) continue;
            const Arc boundary = nodes_[i].first_active;
            if (a != boundary) exchange(a, boundary);
            ++nodes_[i].first_active;
        }
    }
}

// Brings back suspended arcs whose reduced cost is near zero again, and
// saturates (and brings back) those that became admissible. Returns how many
// were saturated; a positive count means a refine must follow.
std::int32_t MinCostSolver::price_in()
{
    std::int32_t count = 0;
    bool raised = false;
    for (Node i = 0; i < n_; ++i) {
        bool restart = false;
        for (Arc a = nodes_[i].first_active - 1; a >= nodes_[i].first_arc; --a) {
            const double rc = reduced_cost(i, a);
            if (arcs_[a].residual > 0 && rc < 0) {
                if (!raised) {
                    raise_cut_off();
                    raised = true;
                    restart = true;
                    break;
                }
                push(i, a, arcs_[a].residual);
                restore(i, a);
                const Arc moved = nodes_[i].first_active;
                const Arc back = reverse_[moved];
                const Node j = arcs_[moved].head;
                if (back < nodes_[j].first_active) restore(j, back);
                ++count;
            } else if (-cut_on_ < rc && rc < cut_on_) {
                restore(i, a);
            }
        }
        if (restart) i = -1;  // rescan from the first node with the wider window
    }
    if (count > 0) {
        ++bad_price_in_count_;
        rebuild_queue();
    }
    if (price_in_interval_ == 4) {
        price_in_interval_ = 6;
    } else if (price_in_interval_ == 2) {
        price_in_interval_ = 4;
    }
    return count;
}

void MinCostSolver::rebuild_queue()
{
    total_excess_ = 0;
    active_count_ = 0;
    clear_queue();
    for (Node i = 0; i < n_; ++i) {
        SolverNode& node = nodes_[i];
        node.current_arc = node.first_active;
        if (excess_[i] > 0) {
            ++active_count_;
            total_excess_ += static_cast<double>(excess_[i]);
            append(i);
        }
    }
    append(queue_placeholder_);
}

// Tries to make the current flow epsilon-optimal by prices alone. Each sweep
// runs a depth-first search over the admissible arcs; cycles found are
// cancelled and the flow is then repaired (false). Without a cycle the
// admissible graph is acyclic: nodes are ranked by their longest admissible
// path in epsilon steps and prices lowered by rank; a sweep that ranks no
// node above 0 means the prices are good (true).
bool MinCostSolver::price_refine()
{
    for (;;) {
        ticks_.check();
        for (Node i = 0; i < n_; ++i) {
            SolverNode& node = nodes_[i];
            rank_[i] = 0;
            state_[i] = SearchState::unvisited;
            node.current_arc = node.first_active;
            node.first_admissible = arcs_end(i);
        }
        Node stack_top = NONE;
        if (find_admissible_cycles(stack_top)) {
            // The finish stack is dropped: no node stays marked as queued.
            for (Node i = 0; i < n_; ++i) nodes_[i].queue_next = end_node_;
            for (Node i = 0; i < n_; ++i) {
                for (Arc a = nodes_[i].first_active; a < arcs_end(i); ++a) {
                    if (arcs_[a].residual > 0 && reduced_cost(i, a) < -epsilon_) push(i, a, arcs_[a].residual);
                }
            }
            return false;
        }

        // Longest admissible paths, in topological order.
        std::int32_t bmax = 0;
        while (stack_top != NONE) {
            ticks_.tick();
            const Node v = stack_top;
            stack_top = nodes_[v].queue_next;
            nodes_[v].queue_next = end_node_;
            // A sweep without a cycle moved no flow, so the search saw
            // every active arc of v as it is now: none before its first
            // admissible one can raise a rank.
            for (Arc a = nodes_[v].first_admissible; a < arcs_end(v); ++a) {
                if (arcs_[a].residual <= 0) continue;
                const double rc = reduced_cost(v, a);
                if (rc >= 0) continue;
                std::int32_t& w_rank = rank_[arcs_[a].head];
                const double k = std::trunc(rank_[v] + (-rc - 0.5) / epsilon_);
                if (k < bucket_count_ && k > w_rank) w_rank = static_cast<std::int32_t>(k);
            }
            if (rank_[v] > 0) {
                bucket_insert(v, rank_[v]);
                bmax = std::max(bmax, rank_[v]);
            }
        }
        if (bmax == 0) return true;

        for (std::int32_t b = bmax; b >= 1; --b) {
            while (buckets_[b] != bucket_end_) {
                ticks_.tick();
                const Node v = buckets_[b];
                buckets_[b] = nodes_[v].bucket_next;
                for (Arc a = nodes_[v].first_active; a < arcs_end(v); ++a) {
                    if (arcs_[a].residual <= 0) continue;
                    const Node w = arcs_[a].head;
                    if (rank_[w] >= b) continue;
                    const double rc = reduced_cost(v, a);
                    std::int64_t k = b;
                    if (rc >= 0) {
                        const double steps = rc / epsilon_;
                        k = steps < bucket_count_ ? b - 1 - static_cast<std::int64_t>(steps) : 0;
                    }
                    if (rank_[w] < k) {
                        if (rank_[w] > 0) bucket_remove(w, rank_[w]);
                        rank_[w] = static_cast<std::int32_t>(k);
                        bucket_insert(w, rank_[w]);
                    }
                }
                price_[v] -= b * epsilon_;
            }
        }
    }
}

// Depth-first search of price_refine over the admissible active arcs.
// bucket_next holds the search parent, queue_next links the finish stack.
// Returns whether a cycle was found (and cancelled).
bool MinCostSolver::find_admissible_cycles(Node& stack_top)
{
    // The arrays in locals: the compiler need not reload them after stores.
    SolverNode* const nodes = nodes_;
    const SolverArc* const arcs = arcs_;
    const double* const price = price_;
    SearchState* const state = state_;
    bool cycle = false;
    for (Node s = 0; s < n_; ++s) {
        if (state[s] == SearchState::finished) continue;
        nodes[s].bucket_next = NONE;
        Node v = s;
        state[v] = SearchState::on_path;
        Arc a = nodes[v].current_arc;
        Arc end = nodes[v + 1].first_arc;
        for (;;) {
            while (a < end) {
                // a lies in v's active range, so residual and reduced cost
                // alone decide whether it is admissible.
                if (arcs[a].residual <= 0 || arcs[a].cost + price[v] - price[arcs[a].head] >= 0) {
                    ++a;
                    continue;
                }
                const Node w = arcs[a].head;
                if (nodes[v].first_admissible > a) nodes[v].first_admissible = a;
                if (state[w] == SearchState::unvisited) {
                    nodes[v].current_arc = a;
                    nodes[w].bucket_next = v;
                    v = w;
                    state[v] = SearchState::on_path;
                    a = nodes[v].current_arc;
                    end = nodes[v + 1].first_arc;
                } else if (state[w] == SearchState::on_path) {
                    nodes[v].current_arc = a;
                    cycle = true;
                    const Node bottleneck = cancel_cycle(v, w);
                    if (bottleneck == v) {
                        ++a;
                    } else {
                        for (Node u = v; u != bottleneck; u = nodes[u].bucket_next) state[u] = SearchState::unvisited;
                        v = bottleneck;
                        a = nodes[v].current_arc;
                        end = nodes[v + 1].first_arc;
                    }
                } else {
                    ++a;
                }
            }
            state[v] = SearchState::finished;
            ticks_.tick();
            nodes[v].queue_next = stack_top;
            stack_top = v;
            const Node parent = nodes[v].bucket_next;
            if (parent == NONE) break;
            v = parent;
            a = ++nodes[v].current_arc;
            end = nodes[v + 1].first_arc;
        }
    }
    return cycle;
}

// Pushes the smallest residual (at most CYCLE_AMOUNT) around the cycle made
// by v's current arc into w and the search path from w down to v; returns
// the node whose arc limited the amount (the one nearest to w on ties).
MinCostSolver::Node MinCostSolver::cancel_cycle(Node v, Node w)
{
    std::int64_t d = CYCLE_AMOUNT;
    Node bottleneck = v;
    for (Node u = v;; u = nodes_[u].bucket_next) {
        const std::int64_t r = arcs_[nodes_[u].current_arc].residual;
        if (r <= d) {
            d = r;
            bottleneck = u;
        }
        if (u == w) break;
    }
    // Around a cycle the excesses do not change.
    for (Node u = v;; u = nodes_[u].bucket_next) {
        const Arc a = nodes_[u].current_arc;
        arcs_[a].residual -= static_cast<std::int32_t>(d);
        arcs_[reverse_[a]].residual += static_cast<std::int32_t>(d);
        if (u == w) break;
    }
    return bottleneck;
}

}  // namespace flowlink::mincost
