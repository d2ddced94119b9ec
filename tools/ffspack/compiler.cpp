// Source lines to commands, commands to script bytes.
#include "ffspack/compiler.h"

#include <cstdio>

#include "ffspack/keywordinfo.h"
#include "iscript/format/script.h"

namespace ffspack
{

namespace
{

// Turns script source text into a list of commands, and such a list into the bytes the program
// reads. CompileSource cuts the text into lines and hands them in order to one Compiler, whose
// CompileLine passes a line with content to StartCommand or Continue; the second extends what the
// first stored, so line order matters. The first failure ends the compilation: Fail stores the
// message, its false travels up through the callers, and the commands gathered so far are not
// returned. EncodeScript checks nothing itself and relies on the character and tab checks made
// while compiling.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string &text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string Describe(unsigned char c)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

class Compiler
{
  public:
    Compiler(const std::string &fileName) : fileName_(fileName) {}

    bool CompileLine(const std::string &line, int number);
    std::vector<ScriptCommand> TakeCommands() { return std::move(commands_); }
    const std::string &Error() const { return error_; }
    bool CheckStart(const std::string &source);
    std::vector<ScriptWarning> TakeWarnings() { return std::move(warnings_); }

  private:
    bool Fail(const std::string &message);
    void Warn(const std::string &message);
    bool CheckCharacters(const std::string &line);
    bool CheckContent(const std::string &value);
    bool ParseFields(const std::string &text, size_t column, std::vector<std::string> &fields);
    bool CheckField(const ScriptCommand &command, int field);
    bool CheckWidth(const ScriptCommand &command, int field);
    bool CheckNumber(const ScriptCommand &command, int field);
    bool CheckListNames(const std::string &names, bool startsWithName);
    bool CheckNotIndentedKeyword(const std::string &text);
    void CheckListContinuation(const std::string &list, const std::string &added);
    bool StartCommand(const std::string &line);
    bool Continue(const std::string &line);

    std::string fileName_;
    std::string error_;
    int line_ = 0;
    const KeywordInfo *current_ = nullptr;
    std::vector<ScriptCommand> commands_;
    std::vector<ScriptWarning> warnings_;
};

bool Compiler::Fail(const std::string &message)
{
    error_ = SourcePlace(fileName_, line_) + message;
    return false;
}

void Compiler::Warn(const std::string &message)
{
    warnings_.push_back({line_, SourcePlace(fileName_, line_) + "warning: " + message});
}

// An editor that saves "UTF-8" or "Unicode" puts a byte-order mark first,
// which would otherwise be reported as a character of the first line.
bool Compiler::CheckStart(const std::string &source)
{
    line_ = 1;
    if (source.rfind("\xEF\xBB\xBF", 0) == 0)
        return Fail("UTF-8 byte-order mark; save the file as plain ASCII");
    if (source.rfind("\xFF\xFE", 0) == 0 || source.rfind("\xFE\xFF", 0) == 0)
        return Fail("UTF-16 byte-order mark; save the file as plain ASCII");
    return true;
}

bool Compiler::CheckCharacters(const std::string &line)
{
    // Comment lines are checked too, because this runs before they are recognised. Refusing
    // control bytes keeps the command marker 0x16 out of keywords and fields, where the reader
    // would take it for a new command.
    for (unsigned char c : line)
        if ((c < 0x20 || c > 0x7E) && c != '\t')
            return Fail("character " + Describe(c) + " cannot be carried in a script (only printable ASCII)");
    return true;
}

// Tabs are blanks around fields; inside one they would split it.
bool Compiler::CheckContent(const std::string &value)
{
    // A tab separates fields in the compiled form, so "a<tab>b" kept as one field would be read
    // back as two.
    if (value.find('\t') != std::string::npos)
        return Fail("character 0x09 (tab) cannot be carried in a script field");
    return true;
}

// column: where text begins in its line, counted from 1.
bool Compiler::ParseFields(const std::string &text, size_t column, std::vector<std::string> &fields)
{
    size_t pos = 0, n = text.size();
    for (;;) {
        while (pos < n && IsBlank(text[pos]))
            ++pos;
        std::string value;
        if (pos < n && text[pos] == '"') {
            size_t opened = column + pos;
            ++pos;
            bool closed = false;
            while (pos < n) {
                char c = text[pos++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && pos < n && (text[pos] == '"' || text[pos] == '\\'))
                    c = text[pos++];
                value += c;
            }
            if (!closed)
                return Fail("unterminated quote: the quote at column " + std::to_string(opened) +
                            " opens a quoted field that is never closed; end the field with a quote, and "
                            "inside it write \\\" for a quote and \\\\ for a backslash");
            while (pos < n && IsBlank(text[pos]))
                ++pos;
            if (pos < n && text[pos] != '|')
                return Fail("text after the closing quote");
        } else {
            size_t end = text.find('|', pos);
            if (end == std::string::npos)
                end = n;
            value = Trim(text.substr(pos, end - pos));
            pos = end;
        }
        if (!CheckContent(value))
            return false;
        fields.push_back(std::move(value));
        if (pos >= n)
            return true;
        ++pos; // the '|'
    }
}

bool Compiler::CheckField(const ScriptCommand &command, int field)
{
    return CheckWidth(command, field) && CheckNumber(command, field);
}

bool Compiler::CheckWidth(const ScriptCommand &command, int field)
{
    const std::string &value = command.fields[field];
    long limit = MaximumFieldLength(*current_, field, value);
    if (limit < 0 || long(value.size()) <= limit)
        return true;
    std::string message = "field " + std::to_string(field + 1) + " of " + current_->name + " is " +
                          std::to_string(value.size()) + " characters long; it takes at most " +
                          std::to_string(limit);
    // The limit is two below the width only when a backslash will be appended; otherwise it is one
    // below. The note tells the user why the allowed length is shorter than usual.
    if (limit + 2 == current_->widths[field])
        message += " without a closing backslash (one is appended)";
    return Fail(message);
}

// The program reads these fields as decimal numbers, which turn any text
// without digits into 0 and stop at the first other character.
bool Compiler::CheckNumber(const ScriptCommand &command, int field)
{
    const char *example = NumberFieldExample(*current_, field);
    const std::string &value = command.fields[field];
    if (!example || value.find_first_not_of("0123456789") == std::string::npos)
        return true;
    return Fail("field " + std::to_string(field + 1) + " of " + current_->name + " is a number, not '" +
                value + "'; write digits only, such as " + example);
}

// The program takes every byte between two commas as the name, so a blank
// after a comma would be the first character of a file name. names is a
// piece of the list; startsWithName tells whether a name begins with it.
bool Compiler::CheckListNames(const std::string &names, bool startsWithName)
{
    size_t start = 0;
    if (!startsWithName) {
        start = names.find(',');
        if (start == std::string::npos)
            return true;
        ++start;
    }
    for (;;) {
        size_t end = names.find(',', start);
        if (start < names.size() && names[start] == ' ')
            return Fail("FILE LIST name '" +
                        names.substr(start, end == std::string::npos ? end : end - start) +
                        "' begins with a blank, so the uninstaller would look for a file of that name; write "
                        "no blank after the comma");
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// A keyword line indented by mistake would be glued onto the field before.
bool Compiler::CheckNotIndentedKeyword(const std::string &text)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return true;
    std::string name = Trim(text.substr(0, colon));
    if (!FindKeyword(name))
        return true;
    return Fail("'" + name +
                ":' is indented: a line that begins with blanks continues the field of the line before; "
                "remove the blanks to start a command (or quote the text if it continues the field)");
}

// FILE LIST names are separated by commas: a line that neither follows a
// comma nor begins with one glues its first name onto the last one before.
void Compiler::CheckListContinuation(const std::string &list, const std::string &added)
{
    if (list.empty() || added.empty() || list.back() == ',' || added[0] == ',')
        return;
    size_t comma = list.rfind(',');
    std::string glued =
        list.substr(comma == std::string::npos ? 0 : comma + 1) + added.substr(0, added.find(','));
    Warn("the FILE LIST line before ends without a comma, so this line continues its last name: '" + glued +
         "'; end the line before with a comma if these are two names");
}

bool Compiler::StartCommand(const std::string &line)
{
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return Fail("missing ':' after the keyword");
    ScriptCommand command;
    command.keyword = Trim(line.substr(0, colon));
    command.line = line_;
    current_ = FindKeyword(command.keyword);
    if (!current_)
        return Fail("unknown keyword '" + command.keyword + "'");
    size_t start = colon + 1;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    std::string arguments = Trim(line.substr(start));
    command.skipped = IsSkipped(*current_);
    if (command.skipped) {
        if (!CheckContent(arguments))
            return false;
        if (!arguments.empty())
            command.fields.push_back(arguments);
    } else {
        if (arguments.empty()) {
            if (current_->minimumFields > 0)
                command.fields.push_back("");
        } else if (!ParseFields(arguments, start + 1, command.fields)) {
            return false;
        }
        int count = int(command.fields.size());
        if (count < current_->minimumFields || count > current_->maximumFields) {
            std::string wanted = std::to_string(current_->minimumFields);
            if (current_->maximumFields != current_->minimumFields)
                wanted += " to " + std::to_string(current_->maximumFields);
            bool one = current_->minimumFields == 1 && current_->maximumFields == 1;
            return Fail(std::string(current_->name) + " takes " + wanted + (one ? " field" : " fields") +
                        ", not " + std::to_string(count));
        }
        for (int i = 0; i < count; ++i)
            if (!CheckField(command, i))
                return false;
        if (IsFileList(*current_) && !CheckListNames(command.fields[0], true))
            return false;
    }
    commands_.push_back(std::move(command));
    return true;
}

bool Compiler::Continue(const std::string &line)
{
    std::string text = Trim(line);
    if (!CheckNotIndentedKeyword(text))
        return false;
    if (commands_.empty())
        return Fail("continuation line before any command");
    ScriptCommand &command = commands_.back();
    if (command.skipped) {
        if (!CheckContent(text))
            return false;
        if (command.fields.empty())
            command.fields.push_back("");
        command.fields.back() += text;
        return true;
    }
    if (command.fields.empty())
        return Fail("continuation line of a command without fields");
    std::vector<std::string> parts;
    if (!ParseFields(text, line.find_first_not_of(" \t") + 1, parts))
        return false;
    if (parts.size() > 1)
        return Fail("'|' in a continuation line: it only continues the last field (quote it)");
    std::string &field = command.fields.back();
    if (IsFileList(*current_)) {
        if (!CheckListNames(parts[0], field.empty() || field.back() == ','))
            return false;
        CheckListContinuation(field, parts[0]);
    }
    field += parts[0];
    return CheckField(command, int(command.fields.size()) - 1);
}

bool Compiler::CompileLine(const std::string &line, int number)
{
    line_ = number;
    if (!CheckCharacters(line))
        return false;
    std::string text = Trim(line);
    // Comments and blank lines are dropped before the leading blank is looked at, so an indented
    // '#' line is a comment, not a continuation. It also means line[0] exists below.
    if (text.empty() || text[0] == '#')
        return true;
    return IsBlank(line[0]) ? Continue(line) : StartCommand(line);
}

} // namespace

std::string SourcePlace(const std::string &fileName, int line)
{
    return fileName + ":" + std::to_string(line) + ": ";
}

CompileResult CompileSource(const std::string &source, const std::string &fileName)
{
    CompileResult result;
    Compiler compiler(fileName);
    if (!compiler.CheckStart(source)) {
        result.error = compiler.Error();
        return result;
    }
    size_t start = 0;
    int number = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        size_t stop = end;
        if (stop > start && source[stop - 1] == '\r')
            --stop;
        if (!compiler.CompileLine(source.substr(start, stop - start), ++number)) {
            result.error = compiler.Error();
            return result;
        }
        start = end + 1;
    }
    result.commands = compiler.TakeCommands();
    result.warnings = compiler.TakeWarnings();
    result.ok = true;
    return result;
}

Bytes EncodeScript(const std::vector<ScriptCommand> &commands)
{
    std::string text;
    for (const ScriptCommand &command : commands) {
        text += char(SCRIPT_MARKER);
        text += command.keyword;
        text += ':';
        for (size_t i = 0; i < command.fields.size(); ++i) {
            if (i > 0)
                text += '\t';
            text += command.fields[i];
        }
        // Both bytes matter to the reader: for a command written with as many fields as its
        // handler reads, CR ends the last field and LF is the byte stepped over afterwards. With a
        // single byte here, the next command's marker would be stepped over instead.
        text += "\r\n";
    }
    return Bytes(text.begin(), text.end());
}

bool IsCompiledScript(const Bytes &data)
{
    if (data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
        return false;
    for (uint8_t c : data)
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
            return true;
    return false;
}

} // namespace ffspack
