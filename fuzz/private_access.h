// Access to a private member from a fuzz target, without changing the class: an explicit
// instantiation may name a private member, and the friend it defines hands the pointer out.
//
//   namespace fuzz { struct Tag {
//     using type = int (Class::*)(int);
//     friend type member(Tag);
//   }; }
//   template struct fuzz::Access<Tag, &Class::Member>;
//   ... (object.*member(Tag{}))(1);
#pragma once

namespace fuzz {

template <typename Tag, typename Tag::type Pointer>
struct Access {
  friend typename Tag::type member(Tag) { return Pointer; }
};

}  // namespace fuzz
