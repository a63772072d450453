#include "rules/rule.hpp"

namespace tidemark {

std::string_view rule_kind_json_name(RuleKind kind) {
    switch (kind) {
        case RuleKind::Location:
            return "location";
        case RuleKind::TitleKeyword:
            return "titleKeyword";
        case RuleKind::Program:
            return "program";
        case RuleKind::Meeting:
            return "meeting";
    }
    return "location";
}

std::string_view match_op_json_name(MatchOp op) {
    switch (op) {
        case MatchOp::Contains:
            return "contains";
        case MatchOp::StartsWith:
            return "startsWith";
        case MatchOp::Is:
            return "is";
    }
    return "contains";
}

std::string_view kind_db_name(RuleKind kind) {
    return kind == RuleKind::TitleKeyword ? "title" : rule_kind_json_name(kind);
}

std::optional<RuleKind> kind_from_db_name(std::string_view text) {
    for (RuleKind kind : kAllRuleKinds) {
        if (kind_db_name(kind) == text) return kind;
    }
    return std::nullopt;
}

MatchOp main_op(const Rule& rule) {
    if (rule.spec.op) return *rule.spec.op;
    return rule.kind == RuleKind::Program ? MatchOp::Is : MatchOp::Contains;
}

bool is_plain(const Rule& rule) { return rule.spec == Spec{}; }

}  // namespace tidemark
