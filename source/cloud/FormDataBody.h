#pragma once

#include "cloud/Body.h"
#include "cloud/FormData.h"

namespace cirrel {

// A form as URL-encoded text; the HTTP layer's default content type goes with it.
class FormDataBody : public Body
{
public:
    explicit FormDataBody(const FormData& form) : m_form(form) {}
    std::set<std::string> getHeaders() const override { return {}; }
    std::string getBody() const override { return m_form.to_url_encoded_string(); }

private:
    FormData m_form;
};

} // namespace cirrel
