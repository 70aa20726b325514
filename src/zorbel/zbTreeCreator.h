/*
 * Walks a ZorbelParser tree and builds the compiler's own nodes, definitions and types from it.
 * Accepting a tree context calls the visit method of its rule, and the answer comes back in an Any
 * that the reader must cast to exactly the type stored. The private helpers return plain pointers,
 * bpType values or vectors instead of an Any. Methods with a body here return a constant or an
 * empty Any and visit no children, so what such a rule holds has to be read from its context. The
 * object's one field is a counter, so the order in which classes are met matters.
 */
#pragma once
// Turns a typed-script parse tree into definitions and syntax-tree nodes.
// Includes the generated visitor: only the pipeline and tests need it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "zorbel/ZorbelParser.h"
#include "zorbel/ZorbelParserVisitor.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStatements.h"

// Integer literal text to value: hexadecimal after "0x"/"0X", else decimal;
// wraps, checks no digit (the lexer decided what reaches here).
int32_t dftol(const char* text);
// The result has 64 bits, so 2147483648, one more than the int32_t of dftol can hold, still fits
// here.
int64_t dftol64(const char* text);
// Appends the bytes of the one escape sequence at the start of `seq` (a
// backslash first) to `out`, as UTF-8.
void parseEscapeSeq(std::string& out, const std::string& seq);
// A verbatim string's doubled quote: appends one quote.
void parseVEscapeSeq(std::string& out, const std::string& seq);

// Which type each written type name stood for, by the token index of the
// name; read by an editor's language service. Process-wide, main thread;
// grows with the texts compiled (a fixed bucket array would make every
// compile slower than the last).
std::unordered_map<int, bpType>& typeNodes();

// One visit per grammar rule. Results travel in antlrcpp::Any: nodes always
// as INode*, types as bpType, lists as std::vector of the element pointer.
class ZorbelTreeCreator : public ZorbelParserVisitor {
public:
    using P = ZorbelParser;

    antlrcpp::Any visitCompileUnit(P::CompileUnitContext* ctx) override;
    antlrcpp::Any visitTypeList(P::TypeListContext* ctx) override;
    antlrcpp::Any visitTypes(P::TypesContext* ctx) override;
    antlrcpp::Any visitTypeEof(P::TypeEofContext* ctx) override;
    antlrcpp::Any visitBlockEof(P::BlockEofContext* ctx) override;
    antlrcpp::Any visitEnumDef(P::EnumDefContext* ctx) override;
    // The generated visitor declares each rule's method pure virtual, so a rule with no result of
    // its own still needs an override, or the class can't be instantiated. This one hands back an
    // empty Any, and a cast of that to a value type fails.
    antlrcpp::Any visitEnumlist(P::EnumlistContext*) override { return {}; }
    antlrcpp::Any visitEnumValue(P::EnumValueContext*) override { return {}; }
    antlrcpp::Any visitStructDef(P::StructDefContext* ctx) override;
    antlrcpp::Any visitClassDef(P::ClassDefContext* ctx) override;
    antlrcpp::Any visitInterfaceDef(P::InterfaceDefContext* ctx) override;
    antlrcpp::Any visitExtensionDef(P::ExtensionDefContext* ctx) override;
    antlrcpp::Any visitIfunction(P::IfunctionContext* ctx) override;
    antlrcpp::Any visitVariable(P::VariableContext* ctx) override;
    // The zero is a placeholder, neither a count nor a node. An Any is read back by its exact
    // type, so this one can't be cast to int64_t or INode*.
    antlrcpp::Any visitVariableinner_var(P::Variableinner_varContext*) override { return int32_t{0}; }
    antlrcpp::Any visitVariableinner_type(P::Variableinner_typeContext*) override { return int32_t{0}; }
    antlrcpp::Any visitIclassfield(P::IclassfieldContext* ctx) override;
    antlrcpp::Any visitClassfield(P::ClassfieldContext* ctx) override;
    // The placeholder is 64 bits wide here, unlike that of the two inner variable rules above; a
    // cast has to name int64_t.
    antlrcpp::Any visitSetvariable(P::SetvariableContext*) override { return int64_t{0}; }
    antlrcpp::Any visitFunction(P::FunctionContext* ctx) override;
    antlrcpp::Any visitTplfunction(P::TplfunctionContext* ctx) override;
    antlrcpp::Any visitConstructor(P::ConstructorContext* ctx) override;
    antlrcpp::Any visitSubconstructor(P::SubconstructorContext*) override { return int32_t{0}; }
    antlrcpp::Any visitParamlist(P::ParamlistContext* ctx) override;
    antlrcpp::Any visitTplname(P::TplnameContext* ctx) override;
    antlrcpp::Any visitTplnamelist(P::TplnamelistContext*) override { return {}; }
    antlrcpp::Any visitNamelist(P::NamelistContext*) override { return int64_t{0}; }
    // Not the same rule as visitTypeList above: the names differ in one capital, and each has its
    // own context class. This one yields an empty Any.
    antlrcpp::Any visitTypelist(P::TypelistContext*) override { return {}; }
    antlrcpp::Any visitParam(P::ParamContext* ctx) override;
    antlrcpp::Any visitArrs(P::ArrsContext*) override { return int32_t{0}; }
    antlrcpp::Any visitType(P::TypeContext* ctx) override;
    antlrcpp::Any visitBlock(P::BlockContext* ctx) override;
    antlrcpp::Any visitReturn(P::ReturnContext* ctx) override;
    antlrcpp::Any visitVardef(P::VardefContext* ctx) override;
    antlrcpp::Any visitOuterfunctioncall(P::OuterfunctioncallContext* ctx) override;
    antlrcpp::Any visitBreak(P::BreakContext* ctx) override;
    antlrcpp::Any visitContinue(P::ContinueContext* ctx) override;
    antlrcpp::Any visitDowhile(P::DowhileContext* ctx) override;
    antlrcpp::Any visitWhile(P::WhileContext* ctx) override;
    antlrcpp::Any visitIf(P::IfContext* ctx) override;
    antlrcpp::Any visitForeach(P::ForeachContext* ctx) override;
    antlrcpp::Any visitFor(P::ForContext* ctx) override;
    antlrcpp::Any visitSwitch(P::SwitchContext* ctx) override;
    antlrcpp::Any visitAssign(P::AssignContext* ctx) override;
    antlrcpp::Any visitPostOp(P::PostOpContext* ctx) override;
    // The branch rules yield zero, not a node, so branches can't be collected by visiting them and
    // casting to INode*; their parts have to come from the contexts. visitT_case_value is the
    // exception in this group, with a body of its own outside the class.
    antlrcpp::Any visitElseif(P::ElseifContext*) override { return int64_t{0}; }
    antlrcpp::Any visitT_case(P::T_caseContext*) override { return int64_t{0}; }
    antlrcpp::Any visitDefault_case(P::Default_caseContext*) override { return int64_t{0}; }
    antlrcpp::Any visitT_case_values(P::T_case_valuesContext*) override { return int64_t{0}; }
    antlrcpp::Any visitT_case_value(P::T_case_valueContext* ctx) override;
    // Visiting the token tells nothing about which assignment was written, which is why assignOp
    // takes the AssigntokenContext itself.
    antlrcpp::Any visitAssigntoken(P::AssigntokenContext*) override { return int64_t{0}; }
    antlrcpp::Any visitExplist(P::ExplistContext* ctx) override;
    antlrcpp::Any visitEOptional(P::EOptionalContext* ctx) override;
    antlrcpp::Any visitETernary(P::ETernaryContext* ctx) override;
    antlrcpp::Any visitEBitOr(P::EBitOrContext* ctx) override;
    antlrcpp::Any visitEBitShift(P::EBitShiftContext* ctx) override;
    antlrcpp::Any visitEUnaryPost(P::EUnaryPostContext* ctx) override;
    antlrcpp::Any visitEFuncDef(P::EFuncDefContext* ctx) override;
    antlrcpp::Any visitERange(P::ERangeContext* ctx) override;
    antlrcpp::Any visitENew(P::ENewContext* ctx) override;
    antlrcpp::Any visitEFuncCall(P::EFuncCallContext* ctx) override;
    antlrcpp::Any visitEAddSub(P::EAddSubContext* ctx) override;
    antlrcpp::Any visitEAnd(P::EAndContext* ctx) override;
    antlrcpp::Any visitEFalse(P::EFalseContext* ctx) override;
    antlrcpp::Any visitEBitXor(P::EBitXorContext* ctx) override;
    antlrcpp::Any visitETrue(P::ETrueContext* ctx) override;
    antlrcpp::Any visitEInt(P::EIntContext* ctx) override;
    antlrcpp::Any visitEDouble(P::EDoubleContext* ctx) override;
    antlrcpp::Any visitEOr(P::EOrContext* ctx) override;
    antlrcpp::Any visitEIs(P::EIsContext* ctx) override;
    antlrcpp::Any visitEMulDiv(P::EMulDivContext* ctx) override;
    antlrcpp::Any visitEUnary(P::EUnaryContext* ctx) override;
    antlrcpp::Any visitEAs(P::EAsContext* ctx) override;
    antlrcpp::Any visitENull(P::ENullContext* ctx) override;
    antlrcpp::Any visitERefFuncCall(P::ERefFuncCallContext* ctx) override;
    antlrcpp::Any visitEComp(P::ECompContext* ctx) override;
    antlrcpp::Any visitEBitAnd(P::EBitAndContext* ctx) override;
    antlrcpp::Any visitEInterpolatedVString(P::EInterpolatedVStringContext* ctx) override;
    antlrcpp::Any visitIndexNameOrVar(P::IndexNameOrVarContext* ctx) override;
    antlrcpp::Any visitERegex(P::ERegexContext* ctx) override;
    antlrcpp::Any visitETable(P::ETableContext* ctx) override;
    antlrcpp::Any visitFcall(P::FcallContext* ctx) override;
    antlrcpp::Any visitFdefault(P::FdefaultContext* ctx) override;
    antlrcpp::Any visitEOneChar(P::EOneCharContext* ctx) override;
    antlrcpp::Any visitFvar(P::FvarContext* ctx) override;
    antlrcpp::Any visitEArray(P::EArrayContext* ctx) override;
    antlrcpp::Any visitFexp(P::FexpContext* ctx) override;
    antlrcpp::Any visitEOptChain(P::EOptChainContext* ctx) override;
    antlrcpp::Any visitEInterpolatedString(P::EInterpolatedStringContext* ctx) override;
    antlrcpp::Any visitIndexExp(P::IndexExpContext* ctx) override;
    antlrcpp::Any visitFunctiondef(P::FunctiondefContext*) override { return int64_t{0}; }
    antlrcpp::Any visitCapturelist(P::CapturelistContext* ctx) override;
    // A single capture yields zero; visitCapturelist is the one with a real body, so the list
    // can't be put together from the results of these visits.
    antlrcpp::Any visitCapture(P::CaptureContext*) override { return int64_t{0}; }
    antlrcpp::Any visitTableconstructor(P::TableconstructorContext* ctx) override;
    antlrcpp::Any visitArrayconstructor(P::ArrayconstructorContext* ctx) override;
    // As with captures, the entries and fields of a constructor expression carry no result, and
    // their contents must be taken from the context.
    antlrcpp::Any visitEntrylist(P::EntrylistContext*) override { return int64_t{0}; }
    antlrcpp::Any visitEntry(P::EntryContext*) override { return int64_t{0}; }
    antlrcpp::Any visitFieldlist(P::FieldlistContext*) override { return int64_t{0}; }
    antlrcpp::Any visitField(P::FieldContext*) override { return int64_t{0}; }
    // Operator rules don't report which operator was matched: visiting the one in a + b and the
    // one in a - b gives the same 0. The choice has to be made from the operator's context.
    antlrcpp::Any visitOperatorComparison(P::OperatorComparisonContext*) override { return int64_t{0}; }
    antlrcpp::Any visitOperatorAddSub(P::OperatorAddSubContext*) override { return int64_t{0}; }
    antlrcpp::Any visitOperatorMulDivMod(P::OperatorMulDivModContext*) override { return int64_t{0}; }
    // The zero is an int32_t here, while the neighbouring operator rules store an int64_t; one
    // shared cast for all of them would fail on this rule.
    antlrcpp::Any visitOperatorShift(P::OperatorShiftContext*) override { return int32_t{0}; }
    antlrcpp::Any visitOperatorUnary(P::OperatorUnaryContext*) override { return int64_t{0}; }
    antlrcpp::Any visitOperatorUnaryPostStat(P::OperatorUnaryPostStatContext*) override { return int64_t{0}; }
    antlrcpp::Any visitOperatorUnaryPost(P::OperatorUnaryPostContext*) override { return int64_t{0}; }
    antlrcpp::Any visitOperatorRange(P::OperatorRangeContext*) override { return int64_t{0}; }
    // The string rules below yield zero as well. InterpolatedString is given the part contexts,
    // not results of visiting them.
    antlrcpp::Any visitInterpolated_regular_string(P::Interpolated_regular_stringContext*) override {
        return int64_t{0};
    }
    antlrcpp::Any visitInterpolated_verbatim_string(P::Interpolated_verbatim_stringContext*) override {
        return int64_t{0};
    }
    antlrcpp::Any visitInterpolated_regular_string_part(P::Interpolated_regular_string_partContext*) override {
        return int64_t{0};
    }
    antlrcpp::Any visitInterpolated_verbatim_string_part(P::Interpolated_verbatim_string_partContext*) override {
        return int64_t{0};
    }
    antlrcpp::Any visitInterpolated_string_expression(P::Interpolated_string_expressionContext*) override {
        return int64_t{0};
    }
    antlrcpp::Any visitT_int(P::T_intContext* ctx) override;
    antlrcpp::Any visitT_double(P::T_doubleContext* ctx) override;

    // The local declarations of a statement or for-loop head.
    std::vector<INode*> Variable(P::VariableContext* ctx);
    // `stat` is the context of the whole statement, separate from the value and the target. Value
    // comes before target in the parameter list, the reverse of the order in the written
    // assignment.
    INode* assignOp(antlr4::ParserRuleContext* stat, P::AssigntokenContext* token, P::ExpContext* value,
                    P::FunctioncallOrIndexContext* target);
    // Takes the statement form of the postfix operator, OperatorUnaryPostStatContext; the
    // expression form has a context class of its own and can't be passed here.
    INode* unaryOp(antlr4::ParserRuleContext* stat, P::OperatorUnaryPostStatContext* op,
                   P::FunctioncallOrIndexContext* operand);

private:
    // Anonymous classes are numbered in text order, so one text always yields
    // the same names.
    unsigned anonymousClasses = 0;

    // Accepts any parse tree, so statements and expressions can go through the same call. The
    // nodes travel as INode* because an Any holding a derived pointer type can't be read back as a
    // pointer to its base.
    INode* Node(antlr4::tree::ParseTree* ctx);
    bpType Type(P::TypeContext* ctx);
    BlockNode* Body(P::BlockContext* ctx);
    std::vector<INode*> Exps(P::ExplistContext* ctx);
    std::vector<bpParam*> Params(P::ParamlistContext* ctx);
    // Reads the same VariableContext as Variable above but gives VariableDef pointers, not INode
    // ones. The two vector types don't convert into each other, so the caller picks the helper
    // that suits the place of the declaration.
    std::vector<VariableDef*> Fields(P::VariableContext* ctx);
    // `left` and `right` have the same type, so swapping them compiles and turns a - b into b - a.
    // `method` is passed as text, and `whole` is the context of the full expression.
    INode* Infix(antlr4::ParserRuleContext* whole, P::ExpContext* left, P::ExpContext* right, const char* method);
    // Besides the returned node there is `into`, passed by reference, so one statement can add
    // several nodes to the list, as a declaration of more than one variable needs.
    INode* Statement(P::StatContext* s, std::vector<INode*>& into);
    // The parts come as base-class pointers because regular and verbatim strings have different
    // part contexts; `verbatim` tells which kind they are. Both flags are bool, so mixing up
    // `wide` and `verbatim` compiles.
    StringNode* InterpolatedString(antlr4::ParserRuleContext* whole, bool wide,
                                   const std::vector<antlr4::ParserRuleContext*>& parts, bool verbatim);
};
